// Program entry: start-up in its fixed order, the frame loop, and shut-down
// in its fixed order with each step named on the loading screen and in the
// log.
#include "core/data_files.h"
#include "core/fonts.h"
#include "core/gl_extensions.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/search_folders.h"
#include "core/whole_saves.h"
#include "core/shaders.h"
#include "core/sockets.h"
#include "core/span_blenders.h"
#include "core/textures.h"
#include "editor/editor_state.h"
#include "game/command_line.h"
#include "game/config.h"
#include "game/controls.h"
#include "game/demos.h"
#include "game/frame_loop.h"
#include "game/graphics_presets.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/rider_setup.h"
#include "game/series.h"
#include "game/test_script.h"
#include "game/track_list.h"
#include "kevo/kevo.h"
#include "present/camera_views.h"
#include "present/engine_sound.h"
#include "present/hud.h"
#include "present/loading_screen.h"
#include "present/particles.h"
#include "present/menus.h"
#include "present/skin_lists.h"
#include "present/video_modes.h"
#include "sim/collision_shapes.h"
#include "sim/physics_messages.h"
#include "sim/rider_throw.h"
#include "track/billboards.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cstring>

#ifndef BV_VERSION
#define BV_VERSION "0.1"
#endif

// Under the leak checker of sanitized builds: what the desktop-bus library
// keeps from SDL's connection attempts is its own, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

bool physics_started = false;

void shutdown_step(const char* name) { show_loading_step(name); }

// The window can be drawn; 0 after 162 tries 1/16 s apart.
int wait_until_drawable() {
    for (int tries = 0; tries < 162; ++tries) {
        if (kevo_begin_frame(game_window)) return 1;
        kevo_sleep(0, 62500);
    }
    return 0;
}

// Detects the driver, builds the shaders, sets the fixed state, loads the
// fonts and HUD textures; 0 when the first buffer swap fails.
int prepare_drawing() {
    init_gl_extensions();
    kevo_log("GL_VENDOR: %s\n", gl_vendor);
    kevo_log("GL_RENDERER: %s\n", gl_renderer);
    kevo_log("GL_VERSION: %s\n", gl_version);
    kevo_log("GL_EXTENSIONS: %s\n", gl_extensions);
    decide_driver_render_settings(init_shader_programs);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(50.0f / 255, 0.6f, 0.8f, 0);
    glEnable(GL_CULL_FACE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flat_shading) glShadeModel(GL_FLAT);
    load_fonts();
    gauge_textures[0] = load_texture("!@tach.png");
    gauge_textures[1] = load_texture("!@shifter.png");
    hud_textures[0] = load_texture("!@pitboard.png");
    hud_textures[1] = load_texture("!@title.png");
    splash_texture = hud_textures[1];
    return kevo_end_frame(game_window);
}

int open_game_window() {
    int width = config_xres, height = config_yres, flags = loop.colour_depth;
    if (opt_video_mode.current != windowed_video_mode) {
        get_video_mode_size(opt_video_mode.current, width, height);
        flags |= kevo_start_full_screen;
    }
    game_window = kevo_open_gl_window("Brovarra", width, height, flags, 0, loop.depth_buffer_depth, 0, 0);
    active_video_mode = opt_video_mode.current;
    return game_window != nullptr;
}

void open_audio() {
    if (loop.record_audio_path) {
        loop.audio_record_file = std::fopen(loop.record_audio_path, "wb");
        audio_device = kevo_open_audio_readback(game_window, 88320, 690);
    } else if (!loop.no_sound) {
        audio_device = kevo_open_audio(game_window);
    }
}

// The race on show under the main menu: a demo named on the command line,
// or a robot alone on the track "--track" named. A plain start loads no
// track, so the menu opens at once over its backdrop.
void start_first_race(bool demo) {
    if (!demo && !command_line_track) return;
    reset_race(current_lineup, demo, 0, 0, 1000, opt_skill.current);
}

void shut_down() {
    if (net_socket != -1) disconnect_from_server();
    if (physics_started) {
        free_race_bikes();
        dCloseODE();
    }
    shutdown_step("Freeing memory (1)");
    for (dyn_array<int>& buffer : statue_query_buffers) buffer.release();
    camera_keys.release();
    trackside_cameras.release();
    shutdown_step("Closing input devices");
    close_control_axes();
    shutdown_step("Closing audio");
    if (audio_device) kevo_close_audio(audio_device);
    audio_device = nullptr;
    if (loop.audio_record_file) std::fclose(loop.audio_record_file);
    loop.audio_record_file = nullptr;
    free_engine_sound_profiles();
    shutdown_step("Writing config files");
    write_config();
    shut_down_sockets();
    shutdown_step("Freeing memory (2)");
    free_points_series();
    free_track_list();
    free_interned_strings();
    shutdown_step("Freeing memory (3)");
    free_skin_lists();
    free_video_mode_list();
    shutdown_step("Freeing file list");
    free_file_index();
    shutdown_step("Freeing memory (4)");
    free_collision_shapes();
    shutdown_step("Deleting textures");
    purge_textures(1);
    shutdown_step("Deleting models");
    purge_models(1);
    free_fonts();
    kevo_close_gl_window(game_window);
    game_window = nullptr;
    kevo_log(nullptr);
    dump_allocations();
    kevo_sleep(1, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--open-home") == 0) {
        open_home_folder();
        return 0;
    }
    clear_message_ring();
    install_loading_screen();
    install_dirt_particles();
    install_track_editor();
    if (!init_log_and_find_game_data()) {
        kevo_show_message_box("Problem starting Brovarra", "Can't find game data\n");
        return 0;
    }
    kevo_log("Brovarra version %s\n", BV_VERSION);
    complete_home_saves();
    program_version_text = BV_VERSION;
    check_fixed_shapes();
    for (int& delay : crash_delays) delay = 0;
    build_video_mode_list();
    detect_mmx();
    if (!has_mmx) kevo_log("This CPU does not have MMX!\n");
    apply_stability_level(int(opt_stability.value));
    apply_graphics_preset(preset_compatibility);
    list_rider_skins();
    lighting = default_lighting;
    read_config();
    derive_render_settings();
    track_dir = nullptr;
    if (int end = walk_command_line(argc, argv)) return end > 0 ? 1 : 0;
    if (net_server_address) command_line_track = nullptr;

    if (!scan_tracks()) {
        std::fprintf(stderr, "No tracks found\n");
        return 1;
    }
    scan_demos();
    scan_points_series();
    select_start_track(command_line_track ? command_line_track : config_track_name);

    if (!open_game_window()) return 1;
    open_audio();
    if (wait_until_drawable() && prepare_drawing()) {
        resolve_control_bindings(game_window);
        load_test_script(game_window);
        for (dyn_array<int>& buffer : statue_query_buffers) buffer.init();
        camera_keys.init();
        trackside_cameras.init();
        dInitODE2(0);
        install_physics_message_handlers();
        physics_started = true;
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
        // The demo's own track wins over "--track"; the reset opens it anew.
        const bool demo = !net_server_address && playback_demo_path && open_demo_playback();
        if (demo) close_demo_playback();
        for (int s = 0; s < rider_slot_count; ++s) {
            rider_slots[s] = nullptr;
            rider_slot_modes[s] = mode_history;
            current_lineup[s] = lineup_empty;
        }
        running_order_count = 0;
        if (!demo) current_lineup[0] = lineup_robot;
        // With a server named the track comes from the server.
        if (!net_server_address) start_first_race(demo);
        playback_demo_path = nullptr;
        window_width = config_xres;
        window_height = config_yres;
        // "--editor" opens the editor on the track straight away.
        loop.view_mode = editor_enabled ? view_editor : view_riding;
        // The main menu greets the player, unless a server is to be joined.
        current_menu_id = net_server_address || editor_enabled ? no_menu : main_menu_id;
        selected_menu_item = 0;
        loop.simulated_time = loop.target_time = 0;
        loop.previous_frame_time = clock_seconds();
        kevo_log("Entering the frame loop\n");
        run_frame_loop();
    }
    shut_down();
    return 0;
}
