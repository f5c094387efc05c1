// Display modes: the list the game builds its video-mode menu from, and the
// mode switch behind full screen, which takes the smallest mode at least as
// large as the size asked for.
#include "kevo/internal.h"

#include <SDL.h>

#include <new>
#include <vector>

namespace {

const kevo_display_mode* mode_cache = nullptr;  // built once, kept for the run

bool accepted_depth(int bits) {
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Modes are read from the first display; the video subsystem is brought up
// on first need and kept, as the window needs it next.
bool video_ready() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    kevo_log("Can't read display modes: %s\n", SDL_GetError());
    return false;
}

kevo_raw_display_mode raw_mode(const SDL_DisplayMode& mode) {
    return {mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
}

bool read_desktop_mode(kevo_raw_display_mode& mode) {
    SDL_DisplayMode desktop{};
    if (!video_ready() || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    mode = raw_mode(desktop);
    return true;
}

}  // namespace

int kevo_build_display_modes(const kevo_raw_display_mode* desktop, std::span<const kevo_raw_display_mode> modes,
                             kevo_display_mode* list) {
    int used = 0;
    if (desktop) {
        if (accepted_depth(desktop->bits_per_pixel)) {
            list[used++] = {desktop->width, desktop->height, desktop->bits_per_pixel};
            kevo_log("Registry mode is %dx%dx%d@%dhz\n", desktop->width, desktop->height, desktop->bits_per_pixel,
                     desktop->refresh_rate);
        } else {
            kevo_log("Registry mode is %dx%dx%d@%dhz (ignored)\n", desktop->width, desktop->height,
                     desktop->bits_per_pixel, desktop->refresh_rate);
        }
    }
    for (const kevo_raw_display_mode& mode : modes) {
        if (!accepted_depth(mode.bits_per_pixel)) {
            kevo_log("Found mode %dx%dx%d@%dhz (ignored)\n", mode.width, mode.height, mode.bits_per_pixel,
                     mode.refresh_rate);
            continue;
        }
        // Modes that differ only in refresh rate appear once.
        bool listed = false;
        for (int j = 0; j < used && !listed; ++j)
            listed = list[j].width == mode.width && list[j].height == mode.height &&
                     list[j].bits_per_pixel == mode.bits_per_pixel;
        if (listed) continue;
        list[used++] = {mode.width, mode.height, mode.bits_per_pixel};
        kevo_log("Found mode %dx%dx%d@%dhz\n", mode.width, mode.height, mode.bits_per_pixel, mode.refresh_rate);
    }
    list[used] = {};
    return used;
}

const kevo_display_mode* kevo_list_display_modes() {
    if (mode_cache) return mode_cache;
    int count = video_ready() ? SDL_GetNumDisplayModes(0) : 0;
    if (count < 0) count = 0;
    // Room for every mode, the desktop mode and the terminator.
    auto* list = new (std::nothrow) kevo_display_mode[static_cast<size_t>(count) + 2];
    if (!list) return nullptr;
    std::vector<kevo_raw_display_mode> modes;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0) break;
        modes.push_back(raw_mode(mode));
    }
    kevo_raw_display_mode desktop{};
    bool have_desktop = read_desktop_mode(desktop);
    kevo_build_display_modes(have_desktop ? &desktop : nullptr, modes, list);
    mode_cache = list;
    return mode_cache;
}

int kevo_get_desktop_size(int& width, int& height) {
    kevo_raw_display_mode desktop{};
    if (!read_desktop_mode(desktop)) {
        width = 640;
        height = 480;
        return 0;
    }
    width = desktop.width;
    height = desktop.height;
    return 1;
}

int kevo_choose_display_mode(const kevo_display_mode* list, int width, int height, int& chosen_width,
                             int& chosen_height) {
    const kevo_display_mode* best = nullptr;
    for (const kevo_display_mode* mode = list; mode && (mode->width || mode->height || mode->bits_per_pixel); ++mode)
        if (mode->width >= width && mode->height >= height &&
            (!best || mode->width + mode->height < best->width + best->height))
            best = mode;
    if (!best) return 0;
    chosen_width = best->width;
    chosen_height = best->height;
    return 1;
}

int kevo_change_display_mode(kevo_window* window, int width, int height) {
    int desktop_width = 0, desktop_height = 0;
    bool desktop_known = kevo_get_desktop_size(desktop_width, desktop_height);
    int chosen_width = desktop_width, chosen_height = desktop_height;
    bool to_desktop = true;
    if (width && height) {
        if (!kevo_choose_display_mode(kevo_list_display_modes(), width, height, chosen_width, chosen_height)) {
            chosen_width = desktop_width;
            chosen_height = desktop_height;
        }
        to_desktop = desktop_known && chosen_width == desktop_width && chosen_height == desktop_height;
    }
    window->full_screen_width = chosen_width;
    window->full_screen_height = chosen_height;

    // The mode is the window's full-screen mode: SDL switches the display
    // while the window is full screen and restores the desktop when it leaves.
    SDL_DisplayMode mode{};
    if (to_desktop) {
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    } else {
        SDL_DisplayMode wanted{};
        wanted.w = chosen_width;
        wanted.h = chosen_height;
        if (!SDL_GetClosestDisplayMode(0, &wanted, &mode)) return 0;
    }
    return window->handle && SDL_SetWindowDisplayMode(window->handle, &mode) == 0;
}
