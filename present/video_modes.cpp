// The video-mode list from the platform's display modes: one block holding
// the sizes, the text pointers and the texts.
#include "present/video_modes.h"

#include "core/memory.h"
#include "game/options.h"
#include "kevo/kevo.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the platform's display modes into the choices of opt_video_mode and the size behind each
// index. A build counts the modes that match the first one's depth, allocates once, then fills
// sizes and texts in step, so index i means the same entry in both. The option points into this
// block, which is why freeing it also clears the option.
struct video_mode_size {
    int width, height;
};
// "%dx%d" of two ints and the terminator.
constexpr size_t mode_text_bytes = 22;

void* video_mode_list = nullptr;
video_mode_size* mode_sizes = nullptr;
int mode_count = 0;

bool same_depth(const kevo_display_mode& m, const kevo_display_mode& first) {
    return m.bits_per_pixel == first.bits_per_pixel;
}

bool is_end(const kevo_display_mode& m) { return !m.width && !m.height && !m.bits_per_pixel; }

}  // namespace

void build_video_mode_list() { build_video_mode_list_from(kevo_list_display_modes()); }

void build_video_mode_list_from(const kevo_display_mode* modes) {
    free_video_mode_list();
    const bool listed = modes && !is_end(modes[0]);
    int n = 2;
    // This pass and the filling pass below must skip the same modes, or the block would be too
    // small for what is written.
    if (listed)
        for (const kevo_display_mode* m = modes; !is_end(*m); ++m) n += same_depth(*m, modes[0]) ? 1 : 0;
    const size_t count = size_t(n);
    auto* block = static_cast<unsigned char*>(
        allocate_or_die(count * (sizeof(video_mode_size) + sizeof(const char*) + mode_text_bytes)));
    // With 3 entries, 4-byte ints and 8-byte pointers, the sizes start at byte 0, the pointers at
    // 24 and the texts at 48 of 114 bytes.
    mode_sizes = reinterpret_cast<video_mode_size*>(block);
    auto** texts = reinterpret_cast<const char**>(block + count * sizeof(video_mode_size));
    char* room = reinterpret_cast<char*>(block + count * (sizeof(video_mode_size) + sizeof(const char*)));
    const char* const fixed[2] = {"Default Fullscreen", "Windowed"};
    int i = 0;
    auto add = [&](int width, int height, const char* text) {
        mode_sizes[i] = {width, height};
        std::snprintf(room, mode_text_bytes, "%s", text);
        texts[i++] = room;
        // Texts are packed end to end; each takes at most mode_text_bytes, so they stay within the
        // room reserved.
        room += std::strlen(room) + 1;
    };
    for (const char* text : fixed) add(0, 0, text);
    if (listed)
        for (const kevo_display_mode* m = modes; !is_end(*m); ++m) {
            if (!same_depth(*m, modes[0])) continue;
            char text[mode_text_bytes];
            std::snprintf(text, sizeof text, "%dx%d", m->width, m->height);
            add(m->width, m->height, text);
        }
    video_mode_list = block;
    mode_count = n;
    opt_video_mode.strings = texts;
    opt_video_mode.count = n;
}

void get_video_mode_size(int index, int& width, int& height) {
    width = height = 0;
    // After a free the count is 0, so this test also keeps the null mode_sizes from being read.
    if (index >= 0 && index < mode_count) {
        width = mode_sizes[index].width;
        height = mode_sizes[index].height;
    }
}

void free_video_mode_list() {
    if (video_mode_list) {
        opt_video_mode.strings = nullptr;
        opt_video_mode.count = 0;
    }
    free_memory(video_mode_list);
    video_mode_list = nullptr;
    mode_sizes = nullptr;
    mode_count = 0;
}
