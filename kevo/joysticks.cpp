// Game controllers as input devices, over SDL's raw joystick interface, and
// on request the mouse with its relative motion. The devices are found in a
// roll call while the window opens; their absolute axes are offered by name,
// and their button changes are caught as SDL reports them, stamped with that
// moment, while the device is acquired (its buttons bound or its axes open),
// and handed to the event queue when the device is polled.
#include "kevo/internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int most_axes = 100;
constexpr int most_buttons = 500;
constexpr int buffer_size = 25;  // button changes held between two polls
constexpr int wheel_notch = 120;  // wheel motion per notch on the wheel axis

struct button_item {
    uint32_t time_ms;  // on the library's clock
    int button;
    int value;
};

struct input_device : kevo_device {
    SDL_Joystick* joystick = nullptr;  // null for the mouse
    SDL_JoystickID instance = -1;
    std::unique_ptr<int[]> axis_values;
    std::unique_ptr<uint8_t[]> button_states;
    int time_adjustment = 0;  // ms that the device's stamps ran ahead of the clock; only grows
    bool polled = false;      // the joystick state must be updated explicitly
    bool relative = false;    // the axes report motion, not position
    bool exclusive = false;   // the mouse is held in relative mode

    // Filled as SDL queues events while the device is acquired, emptied by
    // the poll. Changes from before it was acquired are no one's: a press
    // kept from then would arrive stale, and a release lost to a full buffer
    // would leave the button held.
    std::mutex buffer_lock;
    bool acquired = false;
    button_item buffer[buffer_size] = {};
    int buffered = 0;
    int pending_motion[3] = {};

    std::string name_text;
};

input_device* as_input(kevo_device* device) {
    return static_cast<input_device*>(device);
}

// The capture runs as SDL queues the event, so the library clock now is its
// moment; SDL's own stamp ticks over at other moments than the library
// clock, and converted it could put a change before the one it followed.
void buffer_button(input_device* device, int button, int value) {
    uint32_t time_ms = kevo_timer_ms();
    std::lock_guard lock(device->buffer_lock);
    if (!device->acquired || device->buffered == buffer_size) return;  // a full buffer loses the newest changes
    device->buffer[device->buffered++] = {time_ms, button, value};
}

// The mouse buttons in the order the bindings count them: left, right,
// middle, then the two side buttons.
int mouse_button_index(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

void capture_joystick(input_device* device, const SDL_Event* event) {
    if ((event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP) &&
        event->jbutton.which == device->instance && event->jbutton.button < device->button_count)
        buffer_button(device, event->jbutton.button, event->jbutton.state == SDL_PRESSED);
}

void capture_mouse(input_device* device, const SDL_Event* event) {
    switch (event->type) {
        case SDL_MOUSEMOTION:
            if (event->motion.which == SDL_TOUCH_MOUSEID) break;
            {
                std::lock_guard lock(device->buffer_lock);
                if (!device->acquired) break;
                device->pending_motion[0] += event->motion.xrel;
                device->pending_motion[1] += event->motion.yrel;
            }
            break;
        case SDL_MOUSEWHEEL:
            if (event->wheel.which == SDL_TOUCH_MOUSEID) break;
            {
                int notches = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
                std::lock_guard lock(device->buffer_lock);
                if (!device->acquired) break;
                device->pending_motion[2] += notches * wheel_notch;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event->button.which == SDL_TOUCH_MOUSEID) break;
            int button = mouse_button_index(event->button.button);
            if (button >= 0 && button < device->button_count)
                buffer_button(device, button, event->button.state == SDL_PRESSED);
            break;
        }
        default: break;
    }
}

// Every SDL event passes the capture as SDL queues it, on whichever thread
// pumps: the devices keep what is theirs. Joystick events are taken here
// and not queued, since nothing else reads them and an unread queue fills
// up; everything else goes on to the filter that was there before.
std::mutex registry_lock;
std::vector<input_device*> registered;
SDL_EventFilter previous_filter = nullptr;
void* previous_filter_data = nullptr;

int SDLCALL capture_events(void*, SDL_Event* event) {
    {
        std::lock_guard lock(registry_lock);
        for (input_device* device : registered)
            device->joystick ? capture_joystick(device, event) : capture_mouse(device, event);
    }
    if (event->type >= SDL_JOYAXISMOTION && event->type < SDL_CONTROLLERAXISMOTION) return 0;
    return previous_filter ? previous_filter(previous_filter_data, event) : 1;
}

void install_capture() {
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    if (SDL_GetEventFilter(&filter, &data) && filter == capture_events) return;
    previous_filter = filter;
    previous_filter_data = data;
    SDL_SetEventFilter(capture_events, nullptr);
}

void register_device(input_device* device) {
    std::lock_guard lock(registry_lock);
    registered.push_back(device);
}

void unregister_device(input_device* device) {
    std::lock_guard lock(registry_lock);
    std::erase(registered, device);
}

void set_acquired(input_device* device, bool acquired) {
    std::lock_guard lock(device->buffer_lock);
    if (device->acquired == acquired) return;
    device->acquired = acquired;
    device->buffered = 0;
    std::fill(device->pending_motion, device->pending_motion + 3, 0);
}

// The mouse is taken exclusively (relative mode: hidden, unbounded motion)
// when the system allows it, else shared.
void acquire(input_device* device) {
    set_acquired(device, true);
    if (device->joystick || device->exclusive) return;
    device->exclusive = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
}

void unacquire(input_device* device) {
    set_acquired(device, false);
    if (device->exclusive) SDL_SetRelativeMouseMode(SDL_FALSE);
    device->exclusive = false;
}

int acquire_device(kevo_device* device) {
    acquire(as_input(device));
    return 1;
}

void release_axes(kevo_device* device) {
    if (!device->needs_poll) unacquire(as_input(device));
}

}  // namespace

uint32_t kevo_stamp_device_event(uint32_t item_ms, uint32_t now_ms, int& adjustment) {
    uint32_t stamp = item_ms - static_cast<uint32_t>(adjustment);
    // A stamp ahead of the clock would hold the event back; such a device's
    // clock runs early, and all its later stamps are moved back as far.
    if (stamp > now_ms) {
        adjustment = static_cast<int>(item_ms - now_ms);
        stamp = now_ms;
    }
    return stamp;
}

void kevo_poll_dinput_device(kevo_device* base) {
    input_device* device = as_input(base);
    if (device->polled) SDL_JoystickUpdate();

    button_item items[buffer_size];
    int count = 0;
    int motion[3] = {};
    {
        std::lock_guard lock(device->buffer_lock);
        count = device->buffered;
        std::copy(device->buffer, device->buffer + count, items);
        device->buffered = 0;
        std::copy(device->pending_motion, device->pending_motion + 3, motion);
        std::fill(device->pending_motion, device->pending_motion + 3, 0);
    }

    if (device->joystick) {
        for (int i = 0; i < device->axis_count; ++i) {
            int value = SDL_JoystickGetAxis(device->joystick, i);
            device->axis_values[i] = value < -0x7fff ? -0x7fff : value;
        }
    } else {
        for (int i = 0; i < device->axis_count; ++i) device->axis_values[i] += motion[i];
    }

    for (int i = 0; i < count; ++i) {
        const button_item& item = items[i];
        if (device->button_states[item.button] == item.value) continue;
        device->button_states[item.button] = static_cast<uint8_t>(item.value);
        uint32_t stamp = kevo_stamp_device_event(item.time_ms, kevo_timer_ms(), device->time_adjustment);
        int seconds = 0, microseconds = 0;
        kevo_split_ms(stamp, seconds, microseconds);
        kevo_post_event(device->window, device->code_base | item.button, item.value, seconds, microseconds);
    }
}

namespace {

int read_device_axis(kevo_device* base, int index) {
    input_device* device = as_input(base);
    kevo_poll_dinput_device(device);
    int value = device->axis_values[index];
    if (device->relative) device->axis_values[index] = 0;
    return value;
}

void destroy_device(kevo_device* base) {
    input_device* device = as_input(base);
    kevo_log("Killing %s\n", device->name);
    if (device->time_adjustment > 0) kevo_log("Timestamp adjustment was %d\n", device->time_adjustment);
    unregister_device(device);
    unacquire(device);
    if (device->joystick) SDL_JoystickClose(device->joystick);
    delete device;
}

// The instance name without blanks and dots, made unique with "#2", "#3"...
std::string device_name(kevo_window* window, const char* instance_name) {
    std::string name;
    for (const char* p = instance_name; *p; ++p)
        if (*p != ' ' && *p != '.') name += *p;
    std::string unique = name;
    for (int n = 2; kevo_find_device(window, unique.c_str()); ++n) unique = name + "#" + std::to_string(n);
    return unique;
}

// Logs the device's counts and applies the caps on axes and buttons.
void log_counts(int& axes, int& buttons) {
    kevo_log("%d axes, %d keys\n", axes, buttons);
    if (axes > most_axes) {
        kevo_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"axis %d\"\n", most_axes);
        axes = most_axes;
    }
    if (buttons > most_buttons) {
        kevo_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"button %d\"\n",
                 most_buttons);
        buttons = most_buttons;
    }
}

// Sets up one device found in the roll call; joystick_index is -1 for the
// mouse. Returns false when the roll call must stop (out of memory).
bool set_up_device(kevo_window* window, const char* instance_name, int joystick_index) {
    auto* device = new (std::nothrow) input_device;
    if (!device) {
        kevo_log("Out of memory\n");
        return false;
    }
    const char* product = joystick_index < 0 ? "Mouse" : SDL_JoystickNameForIndex(joystick_index);
    kevo_log("%s (%s)\n", instance_name, product ? product : "");
    device->window = window;
    device->name_text = device_name(window, instance_name);
    device->name = device->name_text.c_str();
    device->code_base = kevo_assign_code_base(window, device->name);
    device->enable_buttons = acquire_device;
    device->open_axes = acquire_device;
    device->close_axes = release_axes;
    device->read_axis = read_device_axis;
    device->poll = kevo_poll_dinput_device;
    device->destroy = destroy_device;

    // Every failure from here on skips this device and goes on with the next.
    auto discard = [device](const char* reason) {
        kevo_log("%s", reason);
        if (device->joystick) SDL_JoystickClose(device->joystick);
        delete device;
        return true;
    };
    int axes = 3, buttons = 5;  // the mouse: x, y and wheel; five buttons
    if (joystick_index >= 0) {
        device->joystick = SDL_JoystickOpen(joystick_index);
        if (!device->joystick) {
            kevo_log("Can't create \"%s\"\n", device->name);
            delete device;
            return true;
        }
        device->instance = SDL_JoystickInstanceID(device->joystick);
        axes = SDL_JoystickNumAxes(device->joystick);
        buttons = SDL_JoystickNumButtons(device->joystick);
        if (axes < 0 || buttons < 0) return discard("Can't get device caps\n");
        device->polled = true;
    }
    if (axes == 0 && buttons == 0) return discard("Ignored: the device has neither axes nor buttons\n");
    log_counts(axes, buttons);
    device->axis_count = axes;
    device->button_count = buttons;
    device->relative = joystick_index < 0;
    for (int i = 0; i < axes; ++i) kevo_log("axis %d is %s\n", i, device->relative ? "relative" : "absolute");

    device->axis_values.reset(new (std::nothrow) int[static_cast<size_t>(axes) + 1]());
    device->button_states.reset(new (std::nothrow) uint8_t[static_cast<size_t>(buttons) + 1]());
    if (!device->axis_values || !device->button_states) return discard("Out of memory\n");

    if (!device->relative) {
        for (int i = 0; i < axes; ++i) {
            char axis_name[256];
            std::snprintf(axis_name, sizeof axis_name, "%.200s axis %d", device->name, i);
            kevo_log("Adding axis \"%s\"\n", axis_name);
            kevo_add_axis_name(window, kevo_intern_string(axis_name));
        }
    }
    register_device(device);
    kevo_add_device(window, device);
    return true;
}

bool joysticks_ready = false;

}  // namespace

int kevo_open_dinput_devices(kevo_window* window) {
    if (!kevo_get_option_flag("dinput", 1)) {
        kevo_log("DirectInput disabled\n");
        return 0;
    }
    if (!joysticks_ready) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            kevo_log("Can't open direct input library\n");
            return 0;
        }
        joysticks_ready = true;  // kept for the rest of the run
    }
    install_capture();

    kevo_log("DirectInput roll call...\n");
    // The system mouse comes first in the roll call, then the controllers
    // in the order the system numbers them.
    bool going = true;
    if (!kevo_get_option_flag("dinputsticksonly", 1)) going = set_up_device(window, "Mouse", -1);
    int count = SDL_NumJoysticks();
    for (int i = 0; going && i < count; ++i) {
        char instance_name[32];
        std::snprintf(instance_name, sizeof instance_name, "Joystick %d", i + 1);
        going = set_up_device(window, instance_name, i);
    }
    kevo_log("End of DirectInput roll call\n");

    static const char* const aliases[][2] = {
        {"mouse-x", "Mouse.axis[0]"},          {"mouse-y", "Mouse.axis[1]"},
        {"mouse-left", "Mouse.key[0]"},        {"mouse-right", "Mouse.key[1]"},
        {"mouse-middle", "Mouse.key[2]"},      {"joystick-a-x", "Joystick1.axis[0]"},
        {"joystick-a-y", "Joystick1.axis[1]"}, {"joystick-a-1", "Joystick1.key[0]"},
        {"joystick-a-2", "Joystick1.key[1]"},  {"joystick-b-x", "Joystick2.axis[0]"},
        {"joystick-b-y", "Joystick2.axis[1]"}, {"joystick-b-1", "Joystick2.key[0]"},
        {"joystick-b-2", "Joystick2.key[1]"},
    };
    for (const auto& alias : aliases) kevo_add_alias(alias[0], alias[1]);
    return 1;
}
