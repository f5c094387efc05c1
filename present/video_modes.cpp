// The video-mode list from the platform's display modes.
#include "present/video_modes.h"

#include "kevo/kevo.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct video_mode_entry {
    int width, height;
};
std::vector<video_mode_entry> sizes;
std::vector<std::string> texts;
std::vector<const char*> pointers;

}  // namespace

const char* const* build_video_mode_list(int& count) {
    free_video_mode_list();
    sizes = {{0, 0}, {0, 0}};
    texts = {"Default Fullscreen", "Windowed"};
    const kevo_display_mode* modes = kevo_list_display_modes();
    if (modes && modes[0].width) {
        const int depth = modes[0].bits_per_pixel;
        for (const kevo_display_mode* m = modes; m->width || m->height || m->bits_per_pixel; ++m) {
            if (m->bits_per_pixel != depth) continue;
            sizes.push_back({m->width, m->height});
            texts.push_back(std::to_string(m->width) + "x" + std::to_string(m->height));
        }
    }
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    count = int(pointers.size());
    return pointers.data();
}

void get_video_mode_size(int index, int& width, int& height) {
    width = height = 0;
    if (index >= 0 && index < int(sizes.size())) {
        width = sizes[std::size_t(index)].width;
        height = sizes[std::size_t(index)].height;
    }
}

void free_video_mode_list() {
    pointers.clear();
    texts.clear();
    sizes.clear();
}
