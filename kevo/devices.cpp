// Input devices of the window: the cursor and the game controllers. Each
// device delivers its buttons as events in a code range of its own and
// offers analog axes that the game opens by name and reads on demand.
#include "kevo/internal.h"

#include <SDL.h>

#include <cstring>
#include <new>

kevo_device* kevo_find_device(kevo_window* window, const char* name) {
    for (kevo_device* device = window ? window->devices : nullptr; device; device = device->next)
        if (std::strcmp(device->name, name) == 0) return device;
    return nullptr;
}

int kevo_add_device(kevo_window* window, kevo_device* device) {
    device->next = window->devices;
    window->devices = device;
    return 1;
}

int kevo_assign_code_base(kevo_window* window, const char* name) {
    // The base depends only on the name, so a device keeps its button codes
    // from run to run unless another device's name collides with it.
    int even = 0, odd = 0;
    for (int i = 0; name[i]; ++i) (i % 2 ? odd : even) += static_cast<signed char>(name[i]);
    int base = static_cast<int>((static_cast<unsigned>(odd) * 256u + static_cast<unsigned>(even)) & 0x7fffu) << 16;
    for (int tries = 0; tries < 65535; ++tries) {
        bool taken = base == 0;
        for (kevo_device* device = window->devices; device && !taken; device = device->next)
            taken = device->code_base == base;
        if (!taken) return base;
        base = (base + 0x10000) & 0x7fff0000;
    }
    return 0;
}

int kevo_add_axis_name(kevo_window* window, const char* name) {
    kevo_array* names = window->axis_name_builder;
    if (!names || !name) return 0;
    const auto* entries = static_cast<const char* const*>(names->data);
    for (int i = 0; i < names->count; ++i)
        if (std::strcmp(entries[i], name) == 0) return 0;
    return kevo_append_array(*names, &name);
}

void kevo_destroy_devices(kevo_window* window) {
    kevo_device* device = window->devices;
    window->devices = nullptr;
    while (device) {
        kevo_device* next = device->next;
        if (device->axis_open_count > 0) {
            device->axis_open_count = 0;
            device->close_axes(device);
        }
        device->destroy(device);
        device = next;
    }
}

kevo_axis* kevo_open_axis(kevo_window* window, const char* name) {
    name = kevo_lookup_alias(name);
    char device_name[64];
    int index = 0;
    if (!kevo_parse_device_item(name, "axis", "axis", device_name, index) || index < 0) return nullptr;
    kevo_device* device = kevo_find_device(window, device_name);
    if (!device || index >= device->axis_count) return nullptr;
    auto* axis = new (std::nothrow) kevo_axis{device, index};
    if (!axis) return nullptr;
    if (device->axis_open_count == 0 && !device->open_axes(device)) {
        delete axis;
        return nullptr;
    }
    device->axis_open_count += 1;
    return axis;
}

void kevo_close_axis(kevo_axis* axis) {
    if (!axis) return;
    kevo_device* device = axis->device;
    device->axis_open_count -= 1;
    if (device->axis_open_count <= 0) {
        device->close_axes(device);
        device->axis_open_count = 0;
    }
    delete axis;
}

int kevo_read_axis(kevo_axis* axis) {
    return axis ? axis->device->read_axis(axis->device, axis->index) : 0;
}

namespace {

int cursor_ready(kevo_device*) {
    return 1;
}

void cursor_nothing(kevo_device*) {}

// Client-area pixel coordinates of the pointer: x for axis 0, y otherwise.
int cursor_read_axis(kevo_device* device, int index) {
    const kevo_window* window = device->window;
    if (window->pointer_known) return index == 0 ? window->pointer_x : window->pointer_y;
    // Until the window has seen the pointer move: where the desktop has it.
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    int left = 0, top = 0;
    if (device->window->handle) SDL_GetWindowPosition(device->window->handle, &left, &top);
    return index == 0 ? x - left : y - top;
}

void cursor_destroy(kevo_device* device) {
    delete device;
}

}  // namespace

int kevo_add_cursor_device(kevo_window* window) {
    auto* device = new (std::nothrow) kevo_device;
    if (!device) return 0;
    device->window = window;
    device->name = "cursor";
    device->code_base = kevo_assign_code_base(window, device->name);
    device->axis_count = 2;
    device->enable_buttons = cursor_ready;
    device->open_axes = cursor_ready;
    device->close_axes = cursor_nothing;
    device->read_axis = cursor_read_axis;
    device->poll = cursor_nothing;
    device->destroy = cursor_destroy;
    kevo_add_device(window, device);
    kevo_add_alias("cursor-x", "cursor.axis[0]");
    kevo_add_alias("cursor-y", "cursor.axis[1]");
    return 1;
}
