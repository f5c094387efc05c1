// The menu keys of the menu tests: set-one codes of the arrows, the two
// Enters and the left button, bound as the game binds them at start-up.
#pragma once

#include "game/controls.h"

enum : int { k_up = 0x1148, k_down = 0x1150, k_left = 0x114b, k_right = 0x114d, k_enter = 0x101c,
             k_kp_enter = 0x111c, k_click = 0x2000, k_other = 0x1030 };

inline void bind_test_menu_keys() {
    ui_keys[ui_up] = k_up;
    ui_keys[ui_down] = k_down;
    ui_keys[ui_left] = k_left;
    ui_keys[ui_right] = k_right;
    ui_keys[ui_enter] = k_enter;
    ui_keys[ui_keypad_enter] = k_kp_enter;
    ui_keys[ui_cursor_left] = k_click;
}
