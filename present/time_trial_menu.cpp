// The time trial screen: the player alone on the chosen track against the
// ghost of its fastest lap, with how near a ghost fades out and whether
// backing up aborts the attempt.
#include "present/menus.h"

#include "game/net_client.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "kevo/kevo.h"
#include "present/scene.h"

// Draws the time trial screen, handles its keys and starts the attempt. Drawing and key handling
// share selected_menu_item, whose numbers follow time_trial_array: back, start, track, fade
// distance, abort. The slider's value outlives the screen, as the rider fade in the scene depends
// on it.
menu_slider opt_ghost_fade_distance = {"Ghost Fade Distance", 10, 1, 0, 40, {}, 0, 0};

namespace {

menu_button time_trial_title = {"Time Trial", {}};
menu_button back_to_main = {"Back to Main Menu", {}};
menu_button start_button = {"Start", {}};

// A new item must be placed at the same number here, in the drawing code and in the key switch,
// and the count given to move_menu_selection raised.
constexpr const item_rect* time_trial_array[] = {&back_to_main.rect, &start_button.rect, &opt_track.rect,
                                                 &opt_ghost_fade_distance.rect, &opt_time_trial_abort.rect, nullptr};

void start_time_trial() {
    open_menu(no_menu);
    disconnect_from_server();
    kevo_log("Time trial on %s\n", choice_text(opt_track));
    // In the argument order start_series_race uses, this means no lineup, a step count of 0 and
    // 1000 laps.
    reset_race(nullptr, 0, 0, 0, 1000, opt_skill.current);
}

}  // namespace

const item_rect* const* const time_trial_items = time_trial_array;

void draw_time_trial_menu() {
    draw_menu_backdrop();
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    constexpr float wide = 41.99667f;
    begin_menu(32, 0, -1.125f, cursor, scale);
    // Items 0 and 1 are passed to the head, so the items below begin at 2.
    draw_menu_head(time_trial_title.label, back_to_main, start_button, cursor, scale);
    advance_menu_layout(cursor, 0.33f, -2.375f);
    draw_choice_item(opt_track, s == 2, cursor, scale, wide, 0, 0.4f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_slider_item(opt_ghost_fade_distance, s == 3, cursor, scale, wide, 0, 0.4f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_choice_item(opt_time_trial_abort, s == 4, cursor, scale, wide, 0, 0.4f);
    end_menu();
}

void handle_time_trial_menu(int event) {
    move_menu_selection(event, 5);
    switch (selected_menu_item) {
    case 0:
        if (is_activate_key(back_to_main, event)) open_menu(main_menu_id);
        break;
    case 1:
        if (is_activate_key(start_button, event)) start_time_trial();
        break;
    case 2: handle_track_item(event); break;
    case 3: handle_slider_key(opt_ghost_fade_distance, event); break;
    case 4: handle_choice_key(opt_time_trial_abort, event); break;
    }
}
