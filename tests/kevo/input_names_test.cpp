// Input names: names to event codes and back, the forgiving second pass,
// hexadecimal key numbers, aliases and the buttons of input devices.
#include "kevo/internal.h"
#include "support/support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks the lookup between names and event codes in both directions, for keys, mouse buttons,
// aliases and device buttons. Codes found for key names lie from 0x1000 to 0x11ff, and device
// buttons count up from the code base of their device. Results depend on whether SDL's video is
// running, because the system's key names come from there. Tests that start it, or that need a log
// of their own, therefore work in a new process and report through exit codes.
struct name_case {
    const char* name;
    int code;  // 0: no match
};

// Tests that run in a new process: the log, the options and the key names
// are taken once per process, and a child must not inherit them.
TEST(KeyNames, SystemNamesComeFirst) {
    // SDL's dummy video driver has the default US layout.
    child_result child = run_in_new_process([] {
        // Must come before video starts, since SDL picks its driver then.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::exit(3);
        int code = 0;
        if (!kevo_find_key_code(code, "Escape") || code != 0x1001) std::exit(4);
        if (!kevo_find_key_code(code, "escape") || code != 0x1001) std::exit(5);
        // The built-in name still finds the key when the system calls it something else.
        if (!kevo_find_key_code(code, "Esc") || code != 0x1001) std::exit(6);
        if (!kevo_find_key_code(code, "Return") || code != 0x101c) std::exit(7);
        if (!kevo_find_key_code(code, "Enter") || code != 0x101c) std::exit(8);
        // Going from code to name, the system's Escape is preferred to the built-in Esc.
        if (std::string(kevo_get_input_name(nullptr, 0x1001)) != "Escape") std::exit(9);
        if (std::string(kevo_get_input_name(nullptr, 0x1039)) != "Space") std::exit(10);
        if (std::string(kevo_get_input_name(nullptr, 0x101e)) != "A") std::exit(11);
        if (!kevo_find_key_code(code, "a") || code != 0x101e) std::exit(12);
        // A code no key of the layout sends keeps its table or number name.
        if (std::string(kevo_get_input_name(nullptr, 0x11ff)) != "0x1ff") std::exit(13);
    });
    EXPECT_EQ(child.exit_status, 0) << child.err;
}

TEST(Aliases, FirstAliasWinsAndASecondIsLogged) {
    std::string dir = make_scratch_dir("aliases");
    std::string log = dir + "/log.txt";
    child_result child = run_in_new_process([&] {
        setenv("KEVO_LOGFILE", log.c_str(), 1);
        if (kevo_add_alias("mouse-x", "Mouse.axis[0]") != 1) std::exit(3);
        if (kevo_add_alias("mouse-x", "Other.axis[5]") != 0) std::exit(4);
        if (std::string(kevo_lookup_alias("mouse-x")) != "Mouse.axis[0]") std::exit(5);
        const char* other = "Mouse-X";
        // Compares pointers on purpose: a name without an alias comes back as the very string
        // passed in.
        if (kevo_lookup_alias(other) != other) std::exit(6);  // exact names only
        // The target is itself a name, looked up in turn to give 0x2000.
        kevo_add_alias("cursor-left", "Mouse Left");
        int code = 0;
        if (!kevo_find_input_code(nullptr, code, "cursor-left") || code != 0x2000) std::exit(7);
    });
    ASSERT_EQ(child.exit_status, 0) << child.err;
    EXPECT_NE(read_whole_file(log).find("Second alias for 'mouse-x' ('Other.axis[5]') ignored\n"), std::string::npos);
}

// This process never starts SDL's video, so the system has no key names
// and only the built-in table names keys.
TEST(KeyNames, NamesToCodes) {
    // The forgiving pass ignores case and accepts an underscore or a tab for a space, but the
    // separator has to be there exactly once: PageUp and the name with two spaces fail.
    // Hexadecimal numbers are added to 0x1000, so 0x1ff gives 0x11ff and 0x200 is out of range.
    // Escape fails because it is a system name, absent here.
    const name_case cases[] = {
        {"Esc", 0x1001},
        {"esc", 0x1001},
        {"ESC", 0x1001},
        {"Space", 0x1039},
        {" ", 0x1039},
        {"page_up", 0x1149},
        {"PAGE\tdown", 0x1151},
        {"PageUp", 0},
        {"Page  Up", 0},
        {"Keypad Enter", 0x111c},
        {"keypad_enter", 0x111c},
        {"Right Ctrl", 0x111d},
        {"Pause", 0x1045},
        {"Num Lock", 0x1145},
        {"`", 0x1029},
        {"\\", 0x102b},
        {"Close", 0xDEAD},
        {"mouse left", 0x2000},
        {"MOUSE_RIGHT", 0x2002},
        {"0x1c", 0x101c},
        {"0x1ff", 0x11ff},
        {"0x200", 0},
        {"0x", 0},
        {"Escape", 0},
        {"Mouse Left2", 0},
    };
    for (const name_case& c : cases) {
        // -7 is no event code; finding it unchanged shows that a failed lookup leaves the caller's
        // value alone.
        int code = -7;
        EXPECT_EQ(kevo_find_key_code(code, c.name), c.code != 0) << c.name;
        EXPECT_EQ(code, c.code ? c.code : -7) << c.name;
    }
}

TEST(KeyNames, CodesToNames) {
    const name_case cases[] = {
        {"Space", 0x1039},       {"Esc", 0x1001},          {"Enter", 0x101c},  {"Keypad Enter", 0x111c},
        {"0x1ff", 0x11ff},       {"0x0", 0x1000},          {"Close", 0xDEAD},  {"Mouse Middle", 0x2001},
    };
    for (const name_case& c : cases) {
        const char* name = kevo_get_input_name(nullptr, c.code);
        ASSERT_NE(name, nullptr) << c.code;
        EXPECT_STREQ(name, c.name);
        // Compares addresses, not text.
        EXPECT_EQ(name, kevo_intern_string(c.name)) << "names are interned";
    }
    // Codes that are no key, mouse button, close event or device button have no name, and callers
    // get null.
    EXPECT_EQ(kevo_get_input_name(nullptr, 97), nullptr);
    EXPECT_EQ(kevo_get_input_name(nullptr, 0x3000), nullptr);
}

TEST(KeyNames, EveryKeyNameFindsItsCodeAgain) {
    // Covers all 512 key numbers. It would fail if two codes shared a name, because the lookup can
    // return just one of them; keys without a name pass through their hexadecimal form.
    for (int code = 0x1000; code <= 0x11ff; ++code) {
        int found = 0;
        ASSERT_TRUE(kevo_find_key_code(found, kevo_get_input_name(nullptr, code))) << code;
        EXPECT_EQ(found, code);
    }
}

// Counts calls from a plain function pointer, which can't carry state of its own.
int enabled = 0;
int enable_buttons(kevo_device*) {
    enabled += 1;
    return 1;
}

TEST(DeviceButtons, NamedByKeyIndexOrButtonNumber) {
    kevo_window window;
    kevo_device pad;
    pad.name = "Joystick1";
    // Makes 11 the last valid button, so button 12 in the table is the first one refused.
    pad.button_count = 12;
    pad.code_base = kevo_assign_code_base(&window, pad.name);
    pad.enable_buttons = enable_buttons;
    kevo_add_device(&window, &pad);
    kevo_add_alias("joystick-a-2", "Joystick1.key[1]");

    // Two spellings are accepted, .key[n] and button n, and mixtures of them are not. Unlike key
    // names, device names must match in case.
    const name_case cases[] = {
        {"Joystick1.key[3]", pad.code_base + 3},
        {"Joystick1 button 11", pad.code_base + 11},
        {"joystick-a-2", pad.code_base + 1},
        {"Joystick1 button 12", 0},
        {"Joystick1.key[-1]", 0},
        {"Joystick1.key[256]", 0},
        {"Joystick1.button[3]", 0},
        {"Joystick1 key 3", 0},
        {"joystick1.key[3]", 0},
        {"Joystick2.key[0]", 0},
    };
    for (const name_case& c : cases) {
        int code = -7;
        EXPECT_EQ(kevo_find_input_code(&window, code, c.name), c.code != 0) << c.name;
        EXPECT_EQ(code, c.code ? c.code : -7) << c.name;
    }
    // The test never sets this flag: finding a button by name is what turns polling on.
    EXPECT_EQ(pad.needs_poll, 1);
    // Three names in the table match, and each enabled the buttons once; the refused ones must not
    // touch the device. Checked before the lookup below, which matches too.
    EXPECT_EQ(enabled, 3);

    const char* name = kevo_get_input_name(&window, pad.code_base + 7);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Joystick1 button 7");
    int code = 0;
    // The generated name has to be accepted as input again, so that a stored name leads back to
    // the same button.
    EXPECT_TRUE(kevo_find_input_code(&window, code, name));
    EXPECT_EQ(code, pad.code_base + 7);
    // Two bases further on there is no device, hence no name.
    EXPECT_EQ(kevo_get_input_name(&window, pad.code_base + 0x20000), nullptr);
}

}  // namespace
