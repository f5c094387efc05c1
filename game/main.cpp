// Program entry: start-up in its fixed order and shut-down. The window, the
// frame loop and the race grow here as their modules land.
#include "core/memory.h"
#include "core/messages.h"
#include "core/search_folders.h"
#include "core/span_blenders.h"
#include "kevo/kevo.h"
#include "sim/collision_shapes.h"

#include <cstring>

#ifndef BV_VERSION
#define BV_VERSION "0.1"
#endif

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--open-home") == 0) {
        open_home_folder();
        return 0;
    }
    clear_message_ring();
    if (!init_log_and_find_game_data()) {
        kevo_show_message_box("Problem starting Brovarra", "Can't find game data\n");
        return 0;
    }
    kevo_log("Brovarra version %s\n", BV_VERSION);
    check_fixed_shapes();
    detect_mmx();
    if (!has_mmx) kevo_log("This CPU does not have MMX!\n");

    free_collision_shapes();
    free_interned_strings();
    free_file_index();
    kevo_log(nullptr);
    dump_allocations();
    return 0;
}
