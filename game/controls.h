// The control bindings: twenty keys or analog axes, twelve of which feed the
// nine rider control values through the control map; the other eight act in
// the tick driver. Also the menu keys and the start-up and shut-down of the
// bindings' codes and axes.
#pragma once

struct kevo_window;
struct kevo_axis;

inline constexpr int rider_control_count = 9;
enum rider_control : int {
    control_steer = 0,
    control_throttle = 1,
    control_front_brake = 2,
    control_rear_brake = 3,
    control_shift = 4,
    control_clutch = 5,
    control_sit_dab = 6,
    control_back_up = 7,
    control_lean = 8,
};

struct control_binding {
    const char* label;
    const char* key_name;   // null when no key is bound
    int key_code;           // 0 when none
    const char* axis_name;  // null when no axis is bound
    kevo_axis* axis;
    float axis_low, axis_high;  // readings / 32768 that map to 0 and 1
};

// In the order of the controls screen.
enum binding_index : int {
    bind_throttle, bind_front_brake, bind_rear_brake, bind_left, bind_right, bind_clutch,
    bind_upshift, bind_downshift, bind_sit_dab, bind_back_up, bind_lean_forward, bind_lean_backward,
    bind_pause, bind_step, bind_rewind, bind_skip, bind_previous_bike, bind_next_bike, bind_chat,
    bind_screenshot, binding_count,
};
extern control_binding control_bindings[binding_count];
// The "@config" key of each binding, same order.
extern const char* const binding_config_keys[binding_count];

struct control_map_entry {
    control_binding* binding;
    int control;
    float weight;
    float value;  // the last key state until an axis overwrites it
};
inline constexpr int control_map_rows = 12;
extern control_map_entry control_map[control_map_rows];

enum ui_key : int {
    ui_up, ui_down, ui_left, ui_right, ui_enter, ui_keypad_enter, ui_esc, ui_pause,
    ui_cursor_left, ui_cursor_right, ui_page_up, ui_page_down, ui_close, ui_key_count,
};
extern int ui_keys[ui_key_count];

// Sets a binding from a stored value: "(low,high)axis name", "(k)key name"
// or a bare key name. Returns 1.
int parse_axis_range(control_binding& binding, const char* value);

// Start-up: key codes for the bindings with a key name, axes opened for
// those with an axis name, every map row's value 0, and the menu keys.
void resolve_control_bindings(kevo_window* window);
// The pointer axes "cursor-x" (0) and "cursor-y" (1); null when absent.
kevo_axis* cursor_axis(int i);
// Shut-down: closes the pointer axes and every axis a binding opened.
void close_control_axes();

// A key event: every map row whose binding has the code takes 1 or 0.
void press_control_keys(int code, int pressed);
// The nine control values from the map: axis rows read their axis first,
// then every row adds weight x value to its control.
void gather_rider_controls(float (&controls)[rider_control_count]);
// The axis reading as a 0..1 value of a binding's range; 0 for a range of
// no width, which only a hand-edited file can give.
float axis_value(int reading, float low, float high);
