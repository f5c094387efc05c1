// Control bindings with their default keys, the control map and the menu
// keys; their codes and axes are resolved at start-up.
#include "game/controls.h"

#include "core/memory.h"
#include "core/messages.h"
#include "kevo/kevo.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>

// The rows must stay in binding_index order, because control_map picks its bindings out of this
// table by that index. Each binding starts as a key with code 0, so it answers to no named key
// until resolve_control_bindings has looked the name up.
control_binding control_bindings[binding_count] = {
    {"Throttle", "x", 0, nullptr, nullptr, 0, 1},        {"Front Brake", "c", 0, nullptr, nullptr, 0, 1},
    {"Rear Brake", "v", 0, nullptr, nullptr, 0, 1},      {"Left", "left", 0, nullptr, nullptr, 0, 1},
    {"Right", "right", 0, nullptr, nullptr, 0, 1},       {"Clutch", "z", 0, nullptr, nullptr, 0, 1},
    {"Upshift", "up", 0, nullptr, nullptr, 0, 1},        {"Downshift", "down", 0, nullptr, nullptr, 0, 1},
    {"Sit/Dab", "right ctrl", 0, nullptr, nullptr, 0, 1}, {"Back up", "b", 0, nullptr, nullptr, 0, 1},
    {"Lean Forward", "n", 0, nullptr, nullptr, 0, 1},    {"Lean Backward", "m", 0, nullptr, nullptr, 0, 1},
    {"Pause", "pause", 0, nullptr, nullptr, 0, 1},       {"Step", ".", 0, nullptr, nullptr, 0, 1},
    {"Rewind", "\\", 0, nullptr, nullptr, 0, 1},         {"Skip", "/", 0, nullptr, nullptr, 0, 1},
    {"Previous Bike", "[", 0, nullptr, nullptr, 0, 1},   {"Next Bike", "]", 0, nullptr, nullptr, 0, 1},
    {"Chat", "t", 0, nullptr, nullptr, 0, 1},            {"Screenshot", "s", 0, nullptr, nullptr, 0, 1},
};

const char* const binding_config_keys[binding_count] = {
    "throttle_key", "front_brake_key", "rear_brake_key", "left_key", "right_key", "clutch_key",
    "upshift_key", "downshift_key", "dab_key", "back_up_key", "lean_forward_key", "lean_backward_key",
    "pause_key", "step_key", "rewind_key", "skip_key", "prev_key", "next_key", "console_key", "screenshot_key",
};

// Opposed bindings share one control with weights of opposite sign, so holding Left and Right
// together gives 1 - 1 = 0 steer.
control_map_entry control_map[control_map_rows] = {
    {&control_bindings[bind_left], control_steer, +1, 0},
    {&control_bindings[bind_right], control_steer, -1, 0},
    {&control_bindings[bind_throttle], control_throttle, +1, 0},
    {&control_bindings[bind_front_brake], control_front_brake, +1, 0},
    {&control_bindings[bind_rear_brake], control_rear_brake, +1, 0},
    {&control_bindings[bind_upshift], control_shift, +1, 0},
    {&control_bindings[bind_downshift], control_shift, -1, 0},
    {&control_bindings[bind_clutch], control_clutch, +1, 0},
    {&control_bindings[bind_sit_dab], control_sit_dab, +1, 0},
    {&control_bindings[bind_back_up], control_back_up, +1, 0},
    {&control_bindings[bind_lean_forward], control_lean, -1, 0},
    {&control_bindings[bind_lean_backward], control_lean, +1, 0},
};

int ui_keys[ui_key_count] = {};

namespace {

kevo_axis* cursor_axes[2] = {};

}  // namespace

// Leaves the binding as either a key or an axis, by name only: key_code is 0 and axis is null
// until resolve_control_bindings runs. "(0,-1)name" makes an axis with low 0 and high -1, while
// "(k)x" and "x" both bind the key "x".
int parse_axis_range(control_binding& binding, const char* value) {
    while (*value && std::isspace(static_cast<unsigned char>(*value))) ++value;
    float low = 0, high = 0;
    const char* close = std::strchr(value, ')');
    // sscanf counts only the converted numbers and would return 2 even without the closing
    // bracket, so that is looked for separately. "(k)x" fails here because "k" is not a number,
    // and falls through to the key case.
    const bool axis = value[0] == '(' && close && std::sscanf(value, "(%f,%f)", &low, &high) == 2;
    // A range of no width (or not a number) maps nothing: the binding stays.
    if (axis && !(std::isfinite(low) && std::isfinite(high) && low != high)) {
        print_messagef("Axis range (%g,%g) of %.200s maps nothing: binding kept", double(low), double(high), close + 1);
        return 1;
    }
    binding.key_name = nullptr;
    binding.key_code = 0;
    binding.axis_name = nullptr;
    binding.axis = nullptr;
    binding.axis_low = 0.0f;
    binding.axis_high = 1.0f;
    if (axis) {
        binding.axis_low = low;
        binding.axis_high = high;
        binding.axis_name = intern_string(close + 1);
    }
    if (!binding.axis_name) binding.key_name = intern_string(std::strncmp(value, "(k)", 3) == 0 ? value + 3 : value);
    return 1;
}

// Opens axes without closing earlier ones, so close_control_axes has to come before any second
// call. A key name the window doesn't know ends up as code 0.
void resolve_control_bindings(kevo_window* window) {
    cursor_axes[0] = kevo_open_axis(window, "cursor-x");
    cursor_axes[1] = kevo_open_axis(window, "cursor-y");
    for (control_binding& b : control_bindings) {
        if (b.key_name) {
            int code = 0;
            b.key_code = kevo_find_input_code(window, code, b.key_name) ? code : 0;
        } else if (b.axis_name) {
            b.axis = kevo_open_axis(window, b.axis_name);
        }
    }
    for (control_map_entry& row : control_map) row.value = 0;
    // Same order as ui_key, which indexes ui_keys.
    static const char* const names[ui_key_count] = {
        "up", "down", "left", "right", "enter", "keypad enter", "esc",
        "pause", "cursor-left", "cursor-right", "page up", "page down", "close",
    };
    for (int i = 0; i < ui_key_count; ++i) {
        int code = 0;
        ui_keys[i] = kevo_find_input_code(window, code, names[i]) ? code : 0;
    }
}

kevo_axis* cursor_axis(int i) { return cursor_axes[i]; }

// Nulling each pointer lets this run twice without closing an axis twice, and makes
// gather_rider_controls skip the binding instead of reading a closed axis.
void close_control_axes() {
    for (kevo_axis*& axis : cursor_axes) {
        if (axis) kevo_close_axis(axis);
        axis = nullptr;
    }
    for (control_binding& b : control_bindings) {
        if (b.axis) kevo_close_axis(b.axis);
        b.axis = nullptr;
    }
}

// There is no early exit, so one key bound to several actions drives all their rows. The value
// stays until the next event with that code, which is what keeps a held key active between events.
void press_control_keys(int code, int pressed) {
    for (control_map_entry& row : control_map)
        if (row.binding->key_code == code) row.value = pressed ? 1.0f : 0.0f;
}

// A range may run downwards: with low 0 and high -1, a reading of -16384 is -0.5 and gives (-0.5 -
// 0) / (-1 - 0) = 0.5. A reading of 16384 gives -0.5, which is clamped to 0.
float axis_value(int reading, float low, float high) {
    if (!(high != low)) return 0.0f;
    return std::clamp((float(reading) / 32768.0f - low) / (high - low), 0.0f, 1.0f);
}

// Adds to the array and doesn't clear it, so the caller sets the starting values, normally zeros.
// With Left at 0.75 and Right at 0.25 on axes, steer gains 0.75 - 0.25 = 0.5.
void gather_rider_controls(float (&controls)[rider_control_count]) {
    for (control_map_entry& row : control_map)
        if (row.binding->axis)
            row.value = axis_value(kevo_read_axis(row.binding->axis), row.binding->axis_low, row.binding->axis_high);
    for (const control_map_entry& row : control_map) controls[row.control] += row.weight * row.value;
}
