// Widget input: choices (cycling, type-to-search, empty lists), sliders
// (arrow steps, pointer clicks and drags near and off the bar, empty
// ranges), text fields (caret, editing, the length limit in both modes),
// the activation test, the pointer hit tests and the three text setters.
#include "game/controls.h"
#include "game/frame_loop.h"
#include "present/menu_widgets.h"
#include "support/menu_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class widget_input : public ::testing::Test {
protected:
    void SetUp() override {
        bind_test_menu_keys();
        choice_search_target = nullptr;
        choice_search_text[0] = 0;
        mouse_x = mouse_y = 0;
    }
};

const char* const skills[] = {"Novice", "Amateur", "Expert"};

menu_choice skill_choice() { return {"Robot Skill", skills, 3, 0, {100, 10, 300, 30}}; }

TEST_F(widget_input, choice_keys_cycle_and_search) {
    struct step {
        int event;
        int current;
        const char* search;
    };
    // From "Novice": each row is one event and what it leaves.
    const step steps[] = {
        {'e', 0, "e"},            // "Novice" holds an "e": stays
        {'x', 2, "ex"},           // narrows to "Expert"
        {'q', 2, "ex"},           // would match nothing: refused
        {9, 2, "ex"},             // Tab: no other string holds "ex", back where it was
        {8, 2, ""},               // Backspace empties the whole search
        {9, 0, ""},               // Tab with no search advances and wraps
        {k_left, 2, ""},          // left wraps below 0
        {k_right, 0, ""},
        {k_enter, 1, ""},
        {k_kp_enter, 2, ""},
        {k_up, 2, ""},            // arrows up and down leave a choice alone
        {k_down, 2, ""},
        {k_click, 2, ""},         // the pointer (0, 0) is outside the item
        {k_other, 2, ""},
    };
    menu_choice c = skill_choice();
    for (const step& s : steps) {
        handle_choice_key(c, s.event);
        EXPECT_EQ(c.current, s.current) << "event " << s.event;
        EXPECT_STREQ(choice_search_text, s.search) << "event " << s.event;
    }
    mouse_x = 150;
    mouse_y = 20;
    handle_choice_key(c, k_click);
    EXPECT_EQ(c.current, 0) << "a click inside advances";
}

TEST_F(widget_input, search_belongs_to_one_choice_and_is_capped) {
    menu_choice a = skill_choice(), other = skill_choice();
    handle_choice_key(a, 'x');
    EXPECT_EQ(a.current, 2);
    handle_choice_key(other, k_other);
    EXPECT_STREQ(choice_search_text, "") << "a key to another choice starts a new search";
    // The search text holds at most 255 characters, however long the match.
    const std::string long_name(300, 'a');
    const char* const long_strings[] = {long_name.c_str()};
    menu_choice one = {"One", long_strings, 1, 0, {}};
    for (int i = 0; i < 300; ++i) handle_choice_key(one, 'a');
    EXPECT_EQ(std::strlen(choice_search_text), 255u);
    const char* const xs[] = {"x"};
    menu_choice s = {"S", xs, 1, 0, {}};
    for (int i = 0; i < 3; ++i) handle_choice_key(s, 'x');
    EXPECT_STREQ(choice_search_text, "x") << "a second x matches nothing and is refused";
}

TEST_F(widget_input, choice_without_strings_keeps_a_sane_value) {
    for (int event : {9, int('a'), int(k_enter), int(k_left), int(k_right), 8}) {
        menu_choice empty = {"Track", nullptr, 0, 0, {}};
        handle_choice_key(empty, event);
        EXPECT_EQ(empty.current, 0) << event;
        const char* const none[] = {"x"};
        menu_choice zero = {"Track", none, 0, 0, {}};
        handle_choice_key(zero, event);
        EXPECT_EQ(zero.current, 0) << event;
    }
    menu_choice out_of_range = skill_choice();
    out_of_range.current = 7;
    handle_choice_key(out_of_range, k_right);
    EXPECT_EQ(out_of_range.current, 1) << "an out-of-range value is brought back first";
}

TEST_F(widget_input, highlight_marks_the_later_match_in_typed_case) {
    const char* const names[] = {"Ridge Ridge Run"};
    menu_choice c = {"Track", names, 1, 0, {}};
    char out[256];
    format_choice_value(c, out, sizeof out);
    EXPECT_STREQ(out, "Ridge Ridge Run");
    handle_choice_key(c, 'r');
    handle_choice_key(c, 'I');
    format_choice_value(c, out, sizeof out);
    EXPECT_STREQ(out, "Ridge \x1b[31mrI\x1b[0mdge Run");
    handle_choice_key(c, 8);
    format_choice_value(c, out, sizeof out);
    EXPECT_STREQ(out, "Ridge Ridge Run");
}

// The slider's rectangle spans x 100..400, y 10..30, its bar x 200..400.
menu_slider range_slider(double value, double step, double lo, double hi) {
    return {"Laps", value, step, lo, hi, {100, 10, 400, 30}, 200, 400};
}

TEST_F(widget_input, slider_keys_and_pointer) {
    struct row {
        int event;
        int x;  // pointer x (y is inside)
        double start, step, lo, hi;
        double expected;
    };
    const row rows[] = {
        {k_right, 0, 5, 1, 0, 50, 6},
        {k_left, 0, 5, 1, 0, 50, 4},
        {k_right, 0, 50, 1, 0, 50, 50},      // at the maximum stays there
        {k_left, 0, 0, 1, 0, 50, 0},
        {k_up, 0, 5, 1, 0, 50, 5},
        {k_other, 0, 5, 1, 0, 50, 5},
        {k_click, 190, 5, 1, 0, 50, 0},      // 10 px left of the bar: minimum
        {k_click, 180, 5, 1, 0, 50, 5},      // 20 px left: nothing
        {k_click, 410, 5, 1, 0, 50, 5},      // right of the bar but outside the rectangle
        {k_click, 280, 2, 0.25, 1, 3, 1.75}, // 40 % of the bar over 1..3, step 0.25
        {pointer_drag_event, 300, 0, 1, 0, 50, 25},  // a drag shares the click's code
        {k_click, 300, 7, 1, 7, 7, 7},       // an empty range
        {k_right, 0, 7, 1, 7, 7, 7},
        {k_click, 300, 4, 0, 0, 10, 5},      // no step: the place itself
        {k_right, 0, 4, 0, 0, 10, 4},
        {k_click, 300, 4, 1, 10, 0, 0},      // a reversed range ends inside it
    };
    for (const row& r : rows) {
        menu_slider s = range_slider(r.start, r.step, r.lo, r.hi);
        mouse_x = r.x;
        mouse_y = 20;
        handle_slider_key(s, r.event);
        EXPECT_DOUBLE_EQ(s.value, r.expected) << "event " << r.event << " x " << r.x << " start " << r.start;
    }
    menu_slider flat = range_slider(3, 1, 0, 10);
    flat.bar_x0 = flat.bar_x1 = 250;
    mouse_x = 250;
    mouse_y = 20;
    handle_slider_key(flat, k_click);
    EXPECT_EQ(flat.value, 3) << "a bar of no width sets nothing";
}

TEST_F(widget_input, text_field_editing_and_the_limit) {
    struct row {
        const char* start;
        int caret, insert, event;
        const char* text;
        int caret_after;
    };
    const row rows[] = {
        {"abc", 1, 1, 'X', "aXbc", 2},
        {"abc", 1, 0, 'X', "aXc", 2},
        {"abc", 3, 0, 'X', "abcX", 4},       // overwrite at the end lengthens
        {"abcd", 0, 1, 'X', "Xabc", 1},      // full field, insert: the last character goes
        {"abcd", 4, 0, 'X', "abcd", 4},      // full field, overwrite at the end: ignored
        {"abcd", 4, 1, 'X', "abcd", 4},
        {"abc", 0, 1, 8, "abc", 0},          // Backspace at 0
        {"abc", 2, 1, 8, "ac", 1},
        {"abc", 3, 1, 127, "abc", 3},        // Delete at the end
        {"abc", 1, 1, 127, "ac", 1},
        {"abc", 0, 1, k_left, "abc", 0},
        {"abc", 3, 1, k_right, "abc", 3},
        {"abc", 1, 1, k_right, "abc", 2},
        {"abc", 1, 1, 7, "abc", 1},          // not printable
        {"abc", 1, 1, k_other, "abc", 1},
        {"ab", 9, 1, 'X', "abX", 3},         // a caret past the text is brought back first
    };
    for (const row& r : rows) {
        char buffer[5 + 3] = {};  // max_length 4; the bytes after guard the end
        std::strcpy(buffer, r.start);
        buffer[6] = '#';
        menu_text_field f = {"Name", 4, buffer, r.caret, r.insert, {}};
        handle_text_field_key(f, r.event);
        EXPECT_STREQ(buffer, r.text) << r.start << " " << r.caret << " " << r.event;
        EXPECT_EQ(f.caret, r.caret_after) << r.start << " " << r.caret << " " << r.event;
        EXPECT_EQ(buffer[4], 0) << "terminated at max_length";
        EXPECT_EQ(buffer[6], '#') << "nothing written past the buffer";
    }
}

TEST_F(widget_input, setters_from_text) {
    menu_choice c = skill_choice();
    EXPECT_EQ(set_choice_by_name(c, "Expert"), 1);
    EXPECT_EQ(c.current, 2);
    EXPECT_EQ(set_choice_by_name(c, "expert"), 0);
    EXPECT_EQ(c.current, 2);
    menu_choice none = {"X", nullptr, 0, 0, {}};
    EXPECT_EQ(set_choice_by_name(none, "Expert"), 0);

    menu_slider s = range_slider(5, 1, 0, 100);
    EXPECT_EQ(set_slider_from_string(s, "abc"), 0);
    EXPECT_EQ(s.value, 5);
    EXPECT_EQ(set_slider_from_string(s, "500"), 1);
    EXPECT_EQ(s.value, 100);
    EXPECT_EQ(set_slider_from_string(s, "2.5"), 1);
    EXPECT_EQ(s.value, 2.5) << "not snapped to the step";
    EXPECT_EQ(set_slider_from_string(s, "nan"), 0);
    EXPECT_EQ(s.value, 2.5);

    char buffer[4 + 1 + 1];
    std::memset(buffer, 'z', sizeof buffer);
    menu_text_field f = {"No.", 4, buffer, 0, 1, {}};
    EXPECT_EQ(set_text_field(f, "123456"), 1);
    EXPECT_STREQ(buffer, "1234");
    EXPECT_EQ(buffer[5], 'z');
    EXPECT_EQ(set_text_field(f, "7"), 1);
    EXPECT_EQ(std::string(buffer, 5), std::string("7\0\0\0\0", 5)) << "the rest is filled with NULs";
}

TEST_F(widget_input, pointer_tests_are_strict) {
    item_rect r = {10, 20, 30, 40};
    struct row {
        int x, y, hit;
    };
    for (row p : {row{11, 21, 1}, row{10, 30, 0}, row{30, 30, 0}, row{20, 20, 0}, row{20, 40, 0}, row{29, 39, 1}}) {
        mouse_x = p.x;
        mouse_y = p.y;
        EXPECT_EQ(is_mouse_in_rect(r), p.hit) << p.x << "," << p.y;
    }
    item_rect cleared = {1, 1, 1, 1};
    clear_item_rect(cleared);
    mouse_x = mouse_y = -1;
    EXPECT_EQ(is_mouse_in_rect(cleared), 0);
    mouse_x = mouse_y = 0;
    EXPECT_EQ(is_mouse_in_rect(cleared), 0);

    item_rect a = {0, 0, 10, 10}, b2 = {0, 10, 10, 20}, c = {0, 5, 10, 15};
    const item_rect* list[] = {&a, &b2, &c, nullptr};
    mouse_x = 5;
    mouse_y = 12;
    EXPECT_EQ(find_item_under_mouse(list), 1);
    mouse_y = 10;
    EXPECT_EQ(find_item_under_mouse(list), 2);
    mouse_y = 50;
    EXPECT_EQ(find_item_under_mouse(list), -1);
    const item_rect* empty[] = {nullptr};
    EXPECT_EQ(find_item_under_mouse(empty), -1);

    menu_button button = {"Quit", {100, 100, 200, 120}};
    EXPECT_EQ(is_activate_key(button, k_enter), 1);
    EXPECT_EQ(is_activate_key(button, k_kp_enter), 1);
    EXPECT_EQ(is_activate_key(button, ' '), 1);
    EXPECT_EQ(is_activate_key(button, k_click), 0);
    mouse_x = 150;
    mouse_y = 110;
    EXPECT_EQ(is_activate_key(button, k_click), 1);
    EXPECT_EQ(is_activate_key(button, k_right), 0);
}

}  // namespace
