// The controls screen: the twenty bindings, one row each, and the capture
// that binds whichever comes first, a key or an analog axis moved far
// enough and then held.
#include "present/menus.h"

#include "core/globals.h"
#include "core/memory.h"
#include "game/controls.h"
#include "kevo/kevo.h"

#include <cmath>
#include <cstdio>

// Draws the key and axis bindings as rows and runs the capture that replaces one of them.
// handle_controls_menu picks the row and start_watching_pots begins the capture, taking the rest
// reading of the axes that open. From then on capture_binding_key takes key events, while
// capture_axis_binding polls the axes and commits whichever input has settled. A non-null
// axis_binding_target marks a capture as running, and end_capture clears it together with
// pot_watch.
control_binding* axis_binding_target = nullptr;

namespace {

menu_button controls_title = {"Customize Controls", {}};
menu_button back_to_main = {"Back to Main Menu", {}};
// Filled by draw_binding_row and read by the click test, so clicks are judged against the rows as
// last drawn.
item_rect binding_rects[binding_count] = {};

// One watched axis of a capture.
struct watched_axis {
    kevo_axis* axis;
    float rest;
    float extreme;  // the reading farthest from rest seen so far
};

// The capture of a binding (valid while axis_binding_target is set).
struct pot_watch_state {
    int key_code;
    const char* key_name;  // null until a key is pressed
    // One clock for the whole capture: a new extreme on any axis or the accepted key press
    // restarts the settling wait.
    double last_change;    // wall_clock seconds
    const char* const* names;
    watched_axis* axes;    // one per name, or null without names
    int count;
};
pot_watch_state pot_watch = {};

constexpr double settle_time = 0.25;

// Scales a raw reading of 32768 to 1.0, so the travel threshold of 0.5 used below means 16384 raw
// units.
float reading_of(kevo_axis* axis) { return float(kevo_read_axis(axis)) / 32768.0f; }

// Closes the axes still held by the watch. An axis handed to a binding must be nulled in its
// watched_axis first, or it would be closed here too.
void end_capture() {
    axis_binding_target = nullptr;
    for (int i = 0; i < pot_watch.count; ++i)
        if (pot_watch.axes[i].axis) kevo_close_axis(pot_watch.axes[i].axis);
    free_memory(pot_watch.axes);
    pot_watch = {};
    if (debug_level) kevo_log("Done watching pots\n");
}

// The binding's old axis, when it has one, closes; the binding then holds
// the axis (or none).
void replace_axis(control_binding& b, kevo_axis* axis) {
    // The old handle must close before it is overwritten, since the binding holds the pointer used
    // to close it.
    if (b.axis) kevo_close_axis(b.axis);
    b.axis = axis;
}

}  // namespace

// The order is the item numbering: item 0 is the back button and item i + 1 is binding i, as the
// handler and the drawing loop assume.
const item_rect* const controls_menu_items[] = {
    &back_to_main.rect,     &binding_rects[0],  &binding_rects[1],  &binding_rects[2],  &binding_rects[3],
    &binding_rects[4],      &binding_rects[5],  &binding_rects[6],  &binding_rects[7],  &binding_rects[8],
    &binding_rects[9],      &binding_rects[10], &binding_rects[11], &binding_rects[12], &binding_rects[13],
    &binding_rects[14],     &binding_rects[15], &binding_rects[16], &binding_rects[17], &binding_rects[18],
    &binding_rects[19],     nullptr,
};

void format_binding_value(const control_binding& b, char* out, int size) {
    // Compared by address, so the prompt shows just on the row being captured. After that a key
    // name takes precedence over an axis name.
    if (&b == axis_binding_target)
        std::snprintf(out, std::size_t(size), "<<PRESS A KEY>>");
    else if (b.key_name)
        std::snprintf(out, std::size_t(size), "%.1023s", b.key_name);
    else if (b.axis_name)
        std::snprintf(out, std::size_t(size), "%.1000s %s", b.axis_name, b.axis_high < 0 ? "(Negative)" : "(Positive)");
    else
        std::snprintf(out, std::size_t(size), "None");
}

void draw_binding_row(control_binding& b, int selected, const menu_cursor& cursor, const menu_scale& scale, float width,
                      float align, float label_fraction) {
    // Large enough for both limits in format_binding_value: 1023 characters of key name, or 1000
    // of axis name plus the direction suffix.
    char value[1040];
    format_binding_value(b, value, sizeof value);
    const char* strings[1] = {value};
    // Drawn as a choice whose one string is the value; its rectangle is the row's.
    menu_choice row = {b.label, strings, 1, 0, {}};
    draw_choice_item(row, selected, cursor, scale, width, align, label_fraction);
    // The row number comes from the binding's place in control_bindings; the range check keeps the
    // write inside binding_rects.
    const int index = int(&b - control_bindings);
    if (index >= 0 && index < binding_count) binding_rects[index] = row.rect;
}

void draw_controls_menu() {
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_titled_screen(controls_title.label, back_to_main, cursor, scale);
    advance_menu_layout(cursor, 0, -1.875f);
    for (int i = 0; i < binding_count; ++i) {
        if (i > 0) advance_menu_layout(cursor, 0, -1.375f);
        draw_binding_row(control_bindings[i], s == 1 + i, cursor, scale, 41.99667f, 0, 0.25f);
    }
    end_menu();
}

void handle_controls_menu(int event) {
    move_menu_selection(event, 1 + binding_count);
    const int item = selected_menu_item;
    if (item == 0) {
        if (is_activate_key(back_to_main, event)) open_menu(main_menu_id);
        return;
    }
    const bool enter = event == ui_keys[ui_enter] || event == ui_keys[ui_keypad_enter];
    // Tests the rectangle of the selected row alone, so a click counts when the pointer is over
    // the item already selected.
    const bool click = event == ui_keys[ui_cursor_left] && is_mouse_in_rect(binding_rects[item - 1]);
    if (enter || click) start_watching_pots(control_bindings[item - 1]);
}

void start_watching_pots(control_binding& binding) {
    // Starting over during a capture first releases the previous axes, whose array pointer would
    // otherwise be overwritten below.
    if (axis_binding_target) end_capture();
    axis_binding_target = &binding;
    pot_watch.key_code = 0;
    pot_watch.key_name = nullptr;
    pot_watch.last_change = wall_clock;
    pot_watch.names = game_window ? kevo_get_axis_names(game_window) : nullptr;
    if (debug_level) kevo_log("Watching pots\n");
    int n = 0;
    while (pot_watch.names && pot_watch.names[n]) ++n;
    pot_watch.count = n;
    // Without axes the capture stays active and can still bind a key.
    if (n == 0) return;
    pot_watch.axes = static_cast<watched_axis*>(allocate_or_die(sizeof(watched_axis) * std::size_t(n)));
    for (int i = 0; i < n; ++i) {
        watched_axis& w = pot_watch.axes[i];
        w.axis = kevo_open_axis(game_window, pot_watch.names[i]);
        // Rest and extreme start equal, so travel begins at zero. An axis that failed to open
        // stays null and is skipped when polling.
        w.rest = w.extreme = w.axis ? reading_of(w.axis) : 0.0f;
        if (debug_level) kevo_log("\t%s %s\n", pot_watch.names[i], w.axis ? "Ok" : "Failed");
    }
}

// Returns 0 when no capture runs and 1 otherwise, even for releases and keys that it ignores.
int capture_binding_key(int code, int pressed) {
    if (!axis_binding_target) return 0;
    if (!pressed) return 1;
    // Escape ends the capture and leaves the binding as it was, so it cannot be bound itself.
    if (code == ui_keys[ui_esc]) {
        end_capture();
        return 1;
    }
    // The first named key is kept; later presses neither replace it nor restart the wait.
    if (pot_watch.key_name) return 1;
    const char* name = game_window ? kevo_get_input_name(game_window, code) : nullptr;
    if (!name) return 1;
    pot_watch.key_code = code;
    pot_watch.key_name = name;
    pot_watch.last_change = wall_clock;
    return 1;
}

void capture_axis_binding() {
    if (!axis_binding_target) return;
    const double now = wall_clock;
    control_binding& b = *axis_binding_target;
    for (int i = 0; i < pot_watch.count; ++i) {
        watched_axis& w = pot_watch.axes[i];
        if (!w.axis) continue;
        const float v = reading_of(w.axis);
        // Distance from rest decides, in either direction, so an axis moving back towards rest
        // does not restart the wait.
        if (std::fabs(w.rest - v) > std::fabs(w.rest - w.extreme)) {
            w.extreme = v;
            pot_watch.last_change = now;
        } else if (now > pot_watch.last_change + settle_time && std::fabs(w.rest - w.extreme) > 0.5f) {
            b.key_name = nullptr;
            b.key_code = 0;
            b.axis_name = intern_string(pot_watch.names[i]);
            replace_axis(b, w.axis);
            w.axis = nullptr;  // the binding keeps it open
            // The ends sit a sixteenth inside the measured travel. With rest 0 and extreme -0.8,
            // low is -0.05 and high is -0.75, which the row shows as negative.
            b.axis_low = w.rest + (w.extreme - w.rest) / 16;
            b.axis_high = w.rest + (w.extreme - w.rest) * 15 / 16;
            end_capture();
            return;
        }
    }
    // Reached when no axis was committed in this pass, so a settled axis beats a waiting key.
    if (pot_watch.key_name && now > pot_watch.last_change + settle_time) {
        b.key_name = pot_watch.key_name;
        b.key_code = pot_watch.key_code;
        b.axis_name = nullptr;
        replace_axis(b, nullptr);
        end_capture();
    }
}
