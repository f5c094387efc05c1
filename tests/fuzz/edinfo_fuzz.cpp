// Fuzz target: arbitrary bytes as a track's "edinfo", the editor's
// gradients, read as opening the track in the editor reads them: the small
// fuzz track is loaded and the editor opened on it once, then every input
// is read into it.
#include "editor/editor_files.h"
#include "editor/editor_state.h"
#include "fuzz/fuzz_track.h"
#include "game/frame_loop.h"
#include "track/track_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static char dir[] = "track";
    static bool opened = false;
    const char* input = fuzz_input_path(data, size);
    track_dir = dir;
    if (!opened) {
        write_fuzz_track("edinfo", input);
        terrain_texture_size = 0;
        static terrain* const ground = new terrain();
        if (!load_terrain(*ground, "@track", 1)) __builtin_trap();
        window_width = 600;
        window_height = 300;
        init_editor(nullptr, ground);  // reads the first input
        opened = true;
    } else {
        read_edinfo();
    }
    unsigned sum = 0;
    for (gradient& g : editor_gradients) {
        touch_bytes(g.points.data, sizeof(profile_point) * std::size_t(g.points.count));
        sum += unsigned(g.points.count);
        g.points.release();
        g.segment_types.release();
    }
    editor_gradients.count = 0;
    editor_selected_gradient = -1;
    fuzz_sink = sum;
    return 0;
}
