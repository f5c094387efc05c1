// Screenshots.
#include "present/screenshots.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "game/frame_loop.h"

#include <GL/gl.h>

#include <cstdio>

// Saves the frame as a numbered PNG, with the next number kept in this counter. At 0,
// save_screenshot starts one past the highest number listed; later saves count on from there, and
// each name is probed before use. With screenshot007 listed, the first save tries 8 and leaves 9
// here.
int screenshot_number = 0;

namespace {

// The highest number of the screenshots the data files hold, PNG or PPM.
int highest_listed_screenshot(int start) {
    int m = start;
    for (const char* const* names = list_data_files(); names && *names; ++names) {
        unsigned n = 0;
        // sscanf returns 1 as soon as the number is converted, so the text after the digits does
        // not matter and PNG names count too.
        if (std::sscanf(*names, "screenshot%u.ppm", &n) == 1 && int(n) > m) m = int(n);
    }
    return m;
}

bool data_file_exists(const char* name) {
    file_handle file(open_file(name, "rb"));
    return file != nullptr;
}

}  // namespace

void save_screenshot() {
    int number = 0;
    if (screenshot_number <= 0) {
        number = highest_listed_screenshot(screenshot_number) + 1;
        screenshot_number = number + 1;
    } else {
        number = screenshot_number++;
    }
    char name[32];
    std::snprintf(name, sizeof name, "@screenshot%03d.png", number);
    // A file that came after the folder was listed is never overwritten.
    while (data_file_exists(name) && number < 0x7fffffff) {
        number = screenshot_number++;
        std::snprintf(name, sizeof name, "@screenshot%03d.png", number);
    }
    if (window_width <= 0 || window_height <= 0) return;
    const size_t bytes = size_t(window_width) * size_t(window_height) * 3;
    auto* pixels = static_cast<unsigned char*>(allocate_memory(bytes));
    if (!pixels) return;
    // Rows must be unpadded to fit the buffer: at the default alignment of 4, a row of 5 pixels
    // would take 16 bytes, not 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, window_width, window_height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    const int written = write_png_rgb(name, pixels, window_width, window_height);
    free_memory(pixels);
    if (written) print_messagef("Saved \"screenshot%03d.png\"", number);
}
