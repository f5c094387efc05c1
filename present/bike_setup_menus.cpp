// The bike setup screen (bike, rider, skins, tuning and riding aids), the
// suspension and gearing screen with the physical values of the chosen
// bike, and the advanced stability screen. A change reaches the bike at
// once while the viewed rider is the local human; otherwise it waits for
// the next race set-up.
#include "present/menus.h"

#include "core/fonts.h"
#include "game/controls.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/reliable_messages.h"
#include "game/rider_controls.h"
#include "game/rider_setup.h"
#include "sim/bike.h"
#include "sim/bike_info.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace {

// Each button is one object with three uses: a draw function draws it, an item table lists its
// rect, and a handler tests it against the incoming event. The two buttons with the same text stay
// separate because each belongs to its own screen and has its own rect.
menu_button back_to_main = {"Back to Main Menu", {}};
menu_button to_suspension = {"Suspension and Gearing", {}};
menu_button to_stability = {"Advanced Stability Setup", {}};
menu_button suspension_back = {"Back to Bike Setup Menu", {}};
menu_button stability_back = {"Back to Bike Setup Menu", {}};

// Items 6 .. 9 and their chooser titles.
menu_choice* const skin_choices[4] = {&opt_gear[0], &opt_gear[1], &opt_bike_graphics, &opt_wheel_graphics};
// Runs parallel to skin_choices; the handler indexes both with item - 6, so the two orders must
// agree.
const char* const skin_titles[4] = {"Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics",
                                    "Choose Wheel Graphics"};

// The counts include item 0, the back button, but not the null that ends each item table. Here
// that is 3 buttons, the bike, 2 text fields, 4 skins, 5 sliders and 10 choices, 25 in all.
constexpr int bike_setup_item_count = 25;
constexpr int suspension_item_count = 21;
constexpr int stability_item_count = 16;
constexpr double degrees = 0.017453292519943295;

// The bike a change reaches at once: the viewed local human's, else null.
bike* local_bike() {
    // The range test must come first, because viewed_slot indexes both arrays below. Handlers take
    // a null result as nothing to update, and the option itself keeps its new value.
    if (viewed_slot < 0 || viewed_slot >= rider_slot_count) return nullptr;
    return rider_slot_modes[viewed_slot] == mode_local_human ? rider_slots[viewed_slot] : nullptr;
}

// Handlers ask this before handle_choice_key, so an event that opens the full list doesn't also
// step the choice.
bool opens_list(int event) {
    return event == ui_keys[ui_enter] || event == ui_keys[ui_keypad_enter] || event == ui_keys[ui_cursor_left];
}

// Sends one aid to the bike through its own setter, whereas the sliders of the setup screens
// reapply the whole setup. The aid number indexes bike_setup_choices and equals the menu item less
// 15.
void apply_riding_aid(bike& b, int aid) {
    const int v = bike_setup_choices[aid]->current;
    // The order of the menu choices differs from the mode numbers: choice 1 gives mode 3 and
    // choice 2 gives mode 2. A choice outside 0 to 2 falls back to mode 0.
    static const int wheelie_modes[3] = {0, 3, 2};
    switch (aid) {
    // While arcade_locked is set the bike gets 0 whatever the menu shows; the stored choice is not
    // altered.
    case aid_arcade_physics: set_setup_arcade_physics(b, arcade_locked ? 0 : v); break;
    case aid_front_brake: set_setup_front_antilock(b, v); break;
    case aid_rear_brake: set_setup_rear_antilock(b, v); break;
    case aid_stop_wheelies: set_setup_stop_wheelies(b, wheelie_modes[v >= 0 && v < 3 ? v : 0]); break;
    case aid_automatic_shifting: set_setup_auto_shift(b, v); break;
    case aid_dab_when_stopped: set_setup_dab_when_stopped(b, v); break;
    case aid_realign_after_fall: set_setup_realign_after_fall(b, v); break;
    default: break;  // read where they act
    }
}

using stability_setter = void (*)(bike&, float);
// Indexed by the same number as stability_options, so the entries must follow that order. The
// array takes its size from stability_option_count; an option added without a setter here would
// leave a null pointer that handle_stability_menu calls.
const stability_setter stability_setters[stability_option_count] = {
    set_setup_leveling,           set_setup_roll_damping,         set_setup_roll_limit_angle,
    set_setup_roll_limit_factor,  set_setup_steering_damping,     set_setup_steering_strength,
    set_setup_max_steering_force, set_setup_direct_steering,      set_setup_slow_damping_speed,
    set_setup_slow_damping_factor, set_setup_landing_damping_falloff, set_setup_landing_damping_factor,
    set_setup_full_lock_speed,    set_setup_restricted_lock_speed, set_setup_restricted_lock_angle,
};

// These options are edited in degrees while their setters take radians, so the handler converts
// them and passes the others unchanged.
bool is_angle(int option) { return option == stab_roll_limit_angle || option == stab_restricted_lock_angle; }

// The suspension screen's sliders with the gap above each (1.875 starts a
// group) and the value text a bike definition gives it.
struct suspension_row {
    // An index into bike_setup_options, not the row's position on the screen.
    int option;
    // Distance down from the row before; the first row's gap is not used.
    float gap;
};
// Row k is menu item k + 1, for drawing and for keys alike, so this order must match
// suspension_items. The fork spring rate, for example, is row 4 and item 5.
const suspension_row suspension_rows[20] = {
    {setup_fork_hs_compression, 0},      {setup_fork_ls_compression, 1.375f},  {setup_fork_hs_rebound, 1.375f},
    {setup_fork_ls_rebound, 1.375f},     {setup_fork_spring_rate, 1.375f},     {setup_fork_preload, 1.375f},
    {setup_fork_oil_level, 1.375f},      {setup_shock_hs_compression, 1.875f}, {setup_shock_ls_compression, 1.375f},
    {setup_shock_hs_rebound, 1.375f},    {setup_shock_ls_rebound, 1.375f},     {setup_shock_spring_rate, 1.375f},
    {setup_shock_preload, 1.375f},       {setup_countershaft_sprocket, 1.875f}, {setup_rear_sprocket, 1.375f},
    {setup_rider_vertical_spring, 1.875f}, {setup_rider_vertical_damping, 1.375f},
    {setup_rider_forward_spring, 1.875f}, {setup_rider_forward_damping, 1.375f},
    {setup_rider_mass_distribution, 1.875f},
};

// The physical value of a slider for a bike, or false when it shows none.
bool physical_value(const bike_info& d, int option, double v, char* out, int size) {
    // The spring, preload and oil getters take the slider as a fraction, so 50 becomes 0.5. The
    // sprockets use v itself as an offset in teeth: a 13-tooth sprocket with the slider at 1 reads
    // "14.00 teeth".
    const float s = float(v * 0.01);
    const auto put = [&](const char* format, double x) { std::snprintf(out, std::size_t(size), format, x); };
    switch (option) {
    case setup_fork_spring_rate: put("%.3f kg/mm", get_fork_spring_rate_kgmm(d, s)); return true;
    case setup_fork_preload: put("%.2f mm", get_fork_preload_mm(d, s)); return true;
    case setup_fork_oil_level: put("%.2f mm", get_fork_oil_level_mm(d, s)); return true;
    case setup_shock_spring_rate: put("%.2f kg/mm", get_shock_spring_rate_kgmm(d, s)); return true;
    case setup_shock_preload: put("%.2f mm", get_shock_preload_mm(d, s)); return true;
    case setup_countershaft_sprocket: put("%.2f teeth", get_countershaft_teeth(d) + v); return true;
    case setup_rear_sprocket: put("%.2f teeth", get_rear_sprocket_teeth(d) + v); return true;
    // out is left unwritten here, so the caller may use the text only after a true result.
    default: return false;
    }
}

// Shared by both ways of picking a bike, stepping with keys and choosing from the list, so that
// they have the same effects.
void bike_changed() {
    refresh_bike_graphics();
    rider_info_changed = 1;
}

}  // namespace

// Leaves the menu open with the cursor at the back button, which is item 0. The caller places its
// own items relative to that point and must finish with end_menu.
void begin_titled_screen(const char* title, menu_button& back, menu_cursor& cursor, menu_scale& scale) {
    draw_menu_backdrop();
    begin_menu(32, 0, -1.125f, cursor, scale);
    draw_label_box(title, menu_palette.label_text, menu_palette.label_box, 15, 0);
    advance_menu_layout(cursor, 0, -2);
    draw_menu_button(back, selected_menu_item == 0, cursor, scale, 15, 0);
}

// The position in this table is the item number that draw_bike_setup_menu highlights and
// handle_bike_setup_menu acts on. Inserting an item therefore means shifting the numbers in both
// functions and raising bike_setup_item_count as well.
const item_rect* const bike_setup_items[] = {
    &back_to_main.rect,        &to_suspension.rect,       &to_stability.rect,        &opt_bike.rect,
    &opt_name.rect,            &opt_number.rect,          &opt_gear[0].rect,         &opt_gear[1].rect,
    &opt_bike_graphics.rect,   &opt_wheel_graphics.rect,  &opt_stability.rect,
    &bike_setup_options[setup_auto_clutch_rpm].rect,      &bike_setup_options[setup_front_brake_torque].rect,
    &bike_setup_options[setup_rear_brake_torque].rect,    &bike_setup_options[setup_max_dab_speed].rect,
    &bike_setup_choices[0]->rect, &bike_setup_choices[1]->rect, &bike_setup_choices[2]->rect,
    &bike_setup_choices[3]->rect, &bike_setup_choices[4]->rect, &bike_setup_choices[5]->rect,
    &bike_setup_choices[6]->rect, &bike_setup_choices[7]->rect, &bike_setup_choices[8]->rect,
    &bike_setup_choices[9]->rect, nullptr,
};

// The back button, then the options in the order of suspension_rows. A row that moves there has to
// move here too, or its rect would belong to a different item than the one its keys change.
const item_rect* const suspension_items[] = {
    &suspension_back.rect,
    &bike_setup_options[setup_fork_hs_compression].rect,   &bike_setup_options[setup_fork_ls_compression].rect,
    &bike_setup_options[setup_fork_hs_rebound].rect,       &bike_setup_options[setup_fork_ls_rebound].rect,
    &bike_setup_options[setup_fork_spring_rate].rect,      &bike_setup_options[setup_fork_preload].rect,
    &bike_setup_options[setup_fork_oil_level].rect,        &bike_setup_options[setup_shock_hs_compression].rect,
    &bike_setup_options[setup_shock_ls_compression].rect,  &bike_setup_options[setup_shock_hs_rebound].rect,
    &bike_setup_options[setup_shock_ls_rebound].rect,      &bike_setup_options[setup_shock_spring_rate].rect,
    &bike_setup_options[setup_shock_preload].rect,         &bike_setup_options[setup_countershaft_sprocket].rect,
    &bike_setup_options[setup_rear_sprocket].rect,         &bike_setup_options[setup_rider_vertical_spring].rect,
    &bike_setup_options[setup_rider_vertical_damping].rect, &bike_setup_options[setup_rider_forward_spring].rect,
    &bike_setup_options[setup_rider_forward_damping].rect, &bike_setup_options[setup_rider_mass_distribution].rect,
    nullptr,
};

// Item n is stability_options[n - 1]. The entries are written out, so they don't follow a change
// of stability_option_count by themselves.
const item_rect* const stability_items[] = {
    &stability_back.rect,          &stability_options[0].rect,  &stability_options[1].rect,
    &stability_options[2].rect,    &stability_options[3].rect,  &stability_options[4].rect,
    &stability_options[5].rect,    &stability_options[6].rect,  &stability_options[7].rect,
    &stability_options[8].rect,    &stability_options[9].rect,  &stability_options[10].rect,
    &stability_options[11].rect,   &stability_options[12].rect, &stability_options[13].rect,
    &stability_options[14].rect,   nullptr,
};

// Called with the index picked in the bike list. Picking the current bike again returns early,
// which spares a refresh of the graphics, and an index outside the list is ignored.
void list_bike_graphics(int index) {
    if (index == opt_bike.current || index < 0 || index >= opt_bike.count) return;
    opt_bike.current = index;
    bike_changed();
}

// Every move of the cursor is relative to the item before it, with negative y going down, so
// changing one step shifts all that follows. The numbers compared with s must match
// bike_setup_items.
void draw_bike_setup_menu() {
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_titled_screen("Bike Setup", back_to_main, cursor, scale);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(to_suspension, s == 1, cursor, scale, 15, 0);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(to_stability, s == 2, cursor, scale, 15, 0);
    // The right column starts 1.875 below "Back to Main Menu".
    advance_menu_layout(cursor, 21.993334f, 2 * 1.375f - 1.875f);
    draw_choice_item(opt_bike, s == 3, cursor, scale, 20.333334f, 0, 0.33f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_text_field_item(opt_name, s == 4, cursor, scale, 20.333334f, 0, 0.33f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_text_field_item(opt_number, s == 5, cursor, scale, 20.333334f, 0, 0.33f);
    // Goes back to the left, but stops 0.33 right of the buttons. With a width of 41.99667 the
    // wide items end at 42.33, the same edge as the right column, 21.993334 + 20.333334.
    advance_menu_layout(cursor, 0.33f - 21.993334f, -1.875f);
    for (int k = 0; k < 4; ++k) {
        if (k > 0) advance_menu_layout(cursor, 0, -1.375f);
        draw_choice_item(*skin_choices[k], s == 6 + k, cursor, scale, 41.99667f, 0, 0.33f);
    }
    advance_menu_layout(cursor, 0, -1.875f);
    draw_slider_item(opt_stability, s == 10, cursor, scale, 41.99667f, 0, 0.5f);
    for (int k = 0; k < 4; ++k) {
        advance_menu_layout(cursor, 0, -1.375f);
        // Counts up from setup_auto_clutch_rpm, so that option, front brake torque, rear brake
        // torque and maximum dab speed must keep consecutive indices in this order.
        draw_slider_item(bike_setup_options[setup_auto_clutch_rpm + k], s == 11 + k, cursor, scale, 41.99667f, 0, 0.5f);
    }
    advance_menu_layout(cursor, 0, -1.875f);
    for (int column = 0; column < 2; ++column) {
        for (int k = 0; k < 5; ++k) {
            if (k > 0) advance_menu_layout(cursor, 0, -1.375f);
            // The aids run down the first column and then the second: column 1, row 2 is aid 7,
            // which is item 22.
            const int aid = column * 5 + k;
            draw_choice_item(*bike_setup_choices[aid], s == 15 + aid, cursor, scale, 20.333334f, 0, 0.67f);
        }
        // The fifth row lies four steps below the first, so the cursor climbs 4 * 1.375 = 5.5 to
        // start the second column level with it.
        if (column == 0) advance_menu_layout(cursor, 21.663334f, 4 * 1.375f);
    }
    end_menu();
}

// The selection moves first, and the same event then goes to the item that is selected afterwards.
// The branches rely on a selection from 0 to 24, since the last one indexes the riding aids with
// item - 15 and no further test.
void handle_bike_setup_menu(int event) {
    move_menu_selection(event, bike_setup_item_count);
    const int item = selected_menu_item;
    bike* local = local_bike();
    if (item <= 2) {
        static menu_button* const buttons[3] = {&back_to_main, &to_suspension, &to_stability};
        static const int targets[3] = {main_menu_id, suspension_menu_id, stability_menu_id};
        if (is_activate_key(*buttons[item], event)) open_menu(targets[item]);
    } else if (item == 3) {
        if (opens_list(event)) {
            open_chooser("Choose Bike", opt_bike, list_bike_graphics);
            return;
        }
        // Comparing before and after keeps events that leave the bike as it was from refreshing
        // its graphics.
        const int before = opt_bike.current;
        handle_choice_key(opt_bike, event);
        if (opt_bike.current != before) bike_changed();
    } else if (item <= 5) {
        handle_text_field_key(item == 4 ? opt_name : opt_number, event);
        rider_info_changed = 1;
    } else if (item <= 9) {
        if (opens_list(event))
            open_chooser(skin_titles[item - 6], *skin_choices[item - 6], accept_chooser_choice);
        else
            handle_choice_key(*skin_choices[item - 6], event);
        // Set for the list as well as for stepping, although a list only opens here and its pick
        // arrives later through accept_chooser_choice.
        rider_info_changed = 1;
    } else if (item == 10) {
        if (event == '*') {
            open_menu(stability_menu_id);
            return;
        }
        // The level is the whole part of the slider, so moving from 2.2 to 2.7 applies nothing
        // new, while 2.9 to 3.1 applies level 3.
        const int before = int(opt_stability.value);
        handle_slider_key(opt_stability, event);
        if (int(opt_stability.value) != before) apply_stability_level(int(opt_stability.value));
        if (local) apply_bike_setup(*local);
    } else if (item <= 14) {
        // Items 11 to 14 map to the four consecutive options drawn by the loop in
        // draw_bike_setup_menu; item 12 is the front brake torque.
        handle_slider_key(bike_setup_options[setup_auto_clutch_rpm + item - 11], event);
        if (local) apply_bike_setup(*local);
    } else {
        handle_choice_key(*bike_setup_choices[item - 15], event);
        if (local) apply_riding_aid(*local, item - 15);
    }
}

void draw_suspension_menu() {
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_titled_screen("Suspension and Gearing", suspension_back, cursor, scale);
    // The title and back button form a menu of their own, closed here because the rows below use a
    // different begin_menu size, 40 instead of 32.
    end_menu();
    // The bike is looked up by the text of the current choice. If none is found, the sliders are
    // still drawn, just without physical values.
    const bike_info* d = find_bike_info(choice_text(opt_bike));
    begin_menu(40, 0, -1.125f, cursor, scale);
    // The factor 1.25 is 40 / 32, the ratio of the two menu sizes. It turns the distance 4.875
    // into 6.09375, so the first row starts as far below the title as on the stability screen,
    // where the steps are 2 and 2.875.
    advance_menu_layout(cursor, 0, (-1.375f - 3.5f) * 1.25f);
    for (int k = 0; k < 20; ++k) {
        const suspension_row& row = suspension_rows[k];
        if (k > 0) advance_menu_layout(cursor, 0, -row.gap);
        menu_slider& slider = bike_setup_options[row.option];
        draw_slider_item(slider, s == 1 + k, cursor, scale, 52.663334f, 0, 0.5f);
        char text[64];
        // Drawn after the slider so that the text lies on top of it. The value is worked out anew
        // on each draw and therefore follows the slider as it moves.
        if (d && physical_value(*d, row.option, slider.value, text, sizeof text))
            draw_text_centered(0.5f, 0.5f, 0.5f, 0.8f, 20.998335f, 52.663334f, text);
    }
    end_menu();
}

void handle_suspension_menu(int event) {
    move_menu_selection(event, suspension_item_count);
    const int item = selected_menu_item;
    if (item == 0) {
        if (is_activate_key(suspension_back, event)) open_menu(bike_setup_menu_id);
        // Leaving here also protects the lookup below, where item 0 would give row -1.
        return;
    }
    handle_slider_key(bike_setup_options[suspension_rows[item - 1].option], event);
    // Reapplies the whole setup, not just the slider that was handled.
    if (bike* local = local_bike()) apply_bike_setup(*local);
}

void draw_stability_menu() {
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_titled_screen("Advanced Stability Setup", stability_back, cursor, scale);
    advance_menu_layout(cursor, 0, -2.875f);
    // Option k is item k + 1, the offset that the handler takes off again.
    for (int k = 0; k < stability_option_count; ++k) {
        if (k > 0) advance_menu_layout(cursor, 0, -1.375f);
        draw_slider_item(stability_options[k], s == 1 + k, cursor, scale, 41.99667f, 0, 0.5f);
    }
    end_menu();
}

void handle_stability_menu(int event) {
    move_menu_selection(event, stability_item_count);
    const int item = selected_menu_item;
    if (item == 0) {
        if (is_activate_key(stability_back, event)) open_menu(bike_setup_menu_id);
        return;
    }
    const int option = item - 1;
    // The slider is handled before the bike is looked up, so the setting is kept even when there
    // is no bike to receive it.
    handle_slider_key(stability_options[option], event);
    bike* local = local_bike();
    if (!local) return;
    const double v = stability_options[option].value;
    // Only the selected option is sent. A roll limit angle of 30 degrees reaches its setter as
    // about 0.5236 radians, while a damping value goes through as it stands.
    stability_setters[option](*local, float(is_angle(option) ? v * degrees : v));
}
