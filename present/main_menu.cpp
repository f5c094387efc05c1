// The main menu the game opens with, the quit screen with its banner and
// unsaved-track warning, the message log with the console line, and the
// veil with the version text that every screen but the log draws first.
#include "present/menus.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "core/messages.h"
#include "present/loading_screen.h"
#include "present/projection.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

// Draws four full-window screens' worth of shared pieces and content: the backdrop, the main menu,
// the quit screen and the message log. Each menu drawing function opens a layout with begin_menu,
// moves down it with advance_menu_layout and closes it with end_menu, and the items drawn on the
// way record the rectangles that pointer handling tests later. The main menu's buttons, its
// rectangle list and its target screens are parallel tables joined by the selected item's index,
// so a change to the order of one must be made in all three.
menu_button main_menu_buttons[9] = {
    {"New Race", {}},   {"Playback Race", {}},        {"Points Series", {}},
    {"Time Trial", {}}, {"Multiplayer", {}},          {"Bike Setup", {}},
    {"Graphics/Sound Setup", {}}, {"Customize Controls", {}}, {"Quit", {}},
};
// The null entry ends the list, since find_item_under_mouse walks it without a count.
const item_rect* const main_menu_items[] = {
    &main_menu_buttons[0].rect, &main_menu_buttons[1].rect, &main_menu_buttons[2].rect,
    &main_menu_buttons[3].rect, &main_menu_buttons[4].rect, &main_menu_buttons[5].rect,
    &main_menu_buttons[6].rect, &main_menu_buttons[7].rect, &main_menu_buttons[8].rect, nullptr,
};

const char* const disclaimer_lines[2] = {
    "The machines and places in this software are imaginary, and it is not",
    "endorsed by or affiliated with any maker or venue.",
};

// How many entries the log view is moved back from the newest; 0 shows the latest.
int console_scroll = 0;
namespace {
char console_text[120] = "";
}  // namespace
// The limit of 119 leaves the last byte of the 120 for the terminator.
menu_text_field console_input = {"> ", 119, console_text, 0, 1, {}};
const item_rect* const message_log_items[] = {&console_input.rect, nullptr};

namespace {

// The screen each main-menu button opens, in item order.
constexpr int main_menu_targets[9] = {
    new_race_menu_id, playback_menu_id,       series_list_menu_id, time_trial_menu_id, multiplayer_menu_id,
    bike_setup_menu_id, graphics_sound_menu_id, controls_menu_id,    quit_menu_id,
};

const char* const quit_notice_lines[2] = {
    "Off-road motorcycle racing on tracks of dirt.",
    "Thanks for riding - see you at the gate!",
};

// Works from an identity matrix on the plane at distance 1, where the half extents span the exact
// view, and restores the caller's matrix afterwards.
void veil(float r, float g, float b, float a) {
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -1);
    draw_quad_rgba(r, g, b, a, -view_half_width, -view_half_height, view_half_width, view_half_height);
    glPopMatrix();
}

}  // namespace

void draw_menu_backdrop() {
    const menu_color& c = menu_palette.backdrop;
    veil(c.r, c.g, c.b, c.a);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(view_half_width, -view_half_height, -1);
    // One unit is a line of a 32-line screen, measured from the lower right corner.
    const float s = view_half_height / 16;
    glScalef(s, s, s);
    draw_text_right_shadow(0.75f, 0.75f, 0.75f, 1, 0, program_version_text ? program_version_text : "");
    glPopMatrix();
}

void draw_main_menu() {
    draw_menu_backdrop();
    menu_cursor cursor;
    menu_scale scale;
    begin_menu(32, 0, -4.5f, cursor, scale);
    for (int i = 0; i < 9; ++i) {
        if (i > 0) advance_menu_layout(cursor, 0, -1.375f);
        draw_menu_button(main_menu_buttons[i], selected_menu_item == i, cursor, scale, 15, 0);
    }
    end_menu();
    // The disclaimer is opaque until the clock reads 9 seconds, at half strength at 9.5 and gone
    // from 10 on.
    const float alpha = std::clamp(float(10 - wall_clock), 0.0f, 1.0f);
    if (alpha <= 0) return;
    begin_menu_lines(40);
    glTranslatef(0, -37, 0);
    // The window's width in line units, so centring between 0 and this value uses the whole window
    // and not just the 4:3 menu area.
    const float right = 40 * view_half_width / view_half_height;
    for (const char* line : disclaimer_lines) {
        draw_text_centered_shadow(1, 1, 1, alpha, 0, right, line);
        glTranslatef(0, -1, 0);
    }
    end_menu();
}

void handle_main_menu(int event) {
    // The selection moves first, so the activation test below applies to the item this same event
    // may have selected.
    move_menu_selection(event, 9);
    const int item = selected_menu_item;
    if (!is_activate_key(main_menu_buttons[item], event)) return;
    open_menu(main_menu_targets[item]);
    // No later event of this frame may reach the quit screen and quit.
    if (current_menu_id == quit_menu_id) menu_changed = 1;
}

void draw_quit_screen() {
    draw_menu_backdrop();
    menu_cursor cursor;
    menu_scale scale;
    // A 25-line menu area is 33.33 units wide, so an origin of 16.67 is its middle and the lines
    // are centred around zero.
    begin_menu(25, 16.666666f, -10, cursor, scale);
    auto line = [](float r, float g, float b, const char* text) {
        draw_text_centered_shadow(r, g, b, 1, -12.5f, 12.5f, text);
    };
    line(1, 1, 1, "Brovarra");
    advance_menu_layout(cursor, 0, -1.5f);
    line(1, 1, 1, quit_notice_lines[0]);
    advance_menu_layout(cursor, 0, -1);
    line(1, 1, 1, quit_notice_lines[1]);
    advance_menu_layout(cursor, 0, -1.5f);
    line(1, 1, 1, "Press any key to exit or ESC to keep playing");
    // The warning needs the editor, a loaded terrain and bit value 2 in its flags; other flag bits
    // do not raise it.
    const bool unsaved = editor_enabled && current_terrain && (current_terrain->modified_flags & 2);
    if (unsaved) {
        advance_menu_layout(cursor, 0, -1.5f);
        const double blink = 2 * wall_clock;
        // Shown in the second half of each half second: at 3.3 s the doubled clock is 6.6 and the
        // line appears, at 3.1 s it is 6.2 and the line is hidden.
        if (blink - std::floor(blink) > 0.5) line(1, 0, 0, "Track has been modified since last save!  Think about it!!!");
    }
    end_menu();
}

void draw_message_log() {
    veil(0, 0, 0, 0.75f);
    menu_cursor cursor;
    menu_scale scale;
    begin_menu(53, 0.67f, -1, cursor, scale);
    // Rows run from oldest to newest, so row 49 holds the latest entry when nothing is scrolled.
    for (int i = 0; i < 50; ++i) {
        // While scrolled back, a row of carets takes the place of the bottom entry to show that
        // newer ones follow.
        if (i == 49 && console_scroll > 0) {
            draw_text_centered_shadow(0.75f, 0.75f, 0.75f, 1, 0, 70.666664f, "^    ^    ^    ^    ^");
        } else {
            // The remainder keeps the sign of a negative index, so the ring size is added back.
            // With message_ring_next at 10 and no scroll, row 0 gives -40, which becomes the entry
            // 40 before the ring's end.
            int entry = (message_ring_next - console_scroll - 50 + i) % message_ring_size;
            if (entry < 0) entry += message_ring_size;
            draw_text_shadow(0.75f, 0.75f, 0.75f, 1, message_ring[entry]);
        }
        advance_menu_layout(cursor, 0, -1);
    }
    // Undoes the 0.67 indent of the log rows. The field's label share of 70.67 units is also 0.67,
    // so the typed text starts close to the column of the messages.
    advance_menu_layout(cursor, -0.67f, -0.375f);
    draw_text_field_item(console_input, selected_menu_item == 0, cursor, scale, 70.666664f, 1, 0.009481132f);
    end_menu();
}
