// The graphics and sound screen (video mode, camera, volumes, the four
// presets and the driver in use) and the advanced graphics screen (the
// twelve graphics settings one by one, with what this computer offers).
#include "present/menus.h"

#include "core/fonts.h"
#include "core/gl_extensions.h"
#include "core/globals.h"
#include "game/graphics_presets.h"
#include "game/options.h"
#include "kevo/kevo.h"
#include "present/video_modes.h"
#include "sim/globals.h"

#include <GL/gl.h>

#include <cstdio>

namespace {

// Draws and handles two settings screens, one for graphics and sound and one for the detailed
// graphics options. Both work from item numbers: the draw function highlights the row equal to
// selected_menu_item, and the handler maps the same number back to a button, choice or slider. The
// tables below tie numbers to controls, so their order, the draw order and the handler's ranges
// must change together. Changed values stay in the opt_ objects; applying a preset, switching the
// video mode and two live options act beyond that.
menu_button graphics_title = {"Graphics/Sound Setup", {}};
menu_button back_to_main = {"Back to Main Menu", {}};
menu_button to_advanced = {"Advanced Graphics Setup", {}};
// Button k is item 2 + k and applies preset k, so the order must follow the preset numbering.
menu_button preset_buttons[graphics_preset_count] = {
    {"Use Compatibility Settings", {}},
    {"Use High FPS Settings", {}},
    {"Use Normal Settings", {}},
    {"Use High Detail Settings", {}},
};
menu_button switch_mode = {"Switch To Selected Mode Now", {}};
menu_button back_to_graphics = {"Back to Graphics/Sound Menu", {}};

// Items 8 .. 16 of the graphics and sound screen.
menu_choice* const view_choices[2] = {&opt_hide_rider, &opt_rigid_camera};
// Slider k is item 10 + k, directly after the two choices.
menu_slider* const view_sliders[7] = {&opt_fov,    &opt_first_person_height, &opt_first_person_angle,
                                      &opt_third_person_height, &opt_third_person_distance, &opt_volume,
                                      &opt_comp_volume};

// The advanced screen's items 1 .. 12: a slider or a choice each.
struct graphics_item {
    menu_slider* slider;
    menu_choice* choice;
};
// Entry k is item k + 1 and must keep the order of advanced_graphics_items.
const graphics_item graphics_items[graphics_option_count] = {
    {&opt_ground_detail, nullptr},         {&opt_ground_texture_levels, nullptr}, {nullptr, &opt_ground_texture_resolution},
    {nullptr, &opt_ground_mipmaps},        {nullptr, &opt_texture_compress},      {nullptr, &opt_render_method},
    {nullptr, &opt_use_shader},            {&opt_model_detail, nullptr},          {&opt_model_texture_detail, nullptr},
    {&opt_roost_density, nullptr},         {nullptr, &opt_lens_flares},           {nullptr, &opt_reflections},
};

// Two navigation buttons, four presets, the video mode, its switch button, two choices and seven
// sliders: 2 + 4 + 1 + 1 + 2 + 7 = 17.
constexpr int graphics_sound_item_count = 17;
// The back button plus the twelve settings.
constexpr int advanced_item_count = 13;
constexpr float wide = 47.33f;

void draw_tag(bool available) {
    const menu_palette_table& p = menu_palette;
    // Chosen so that tagged rows end level with the others: 31.67 for the row, 0.375 for the gap
    // and about 9.95 for the tag make 41.997.
    constexpr float tag_width = 10.996668f - 3 * 0.125f - 0.67f;
    if (available)
        draw_label_box("Available", p.available_text, p.available_box, tag_width, 0.5f);
    else
        draw_label_box("Not Available", p.not_available_text, p.not_available_box, tag_width, 0.5f);
}

void switch_video_mode() {
    // Without a window nothing happens, and active_video_mode keeps its value.
    if (!game_window) return;
    const int mode = opt_video_mode.current;
    // The windowed entry takes its size from the configuration; the other modes look up theirs and
    // go full screen.
    if (mode == windowed_video_mode) {
        kevo_set_window_mode(game_window, config_xres, config_yres, 0);
    } else {
        int width = 0, height = 0;
        get_video_mode_size(mode, width, height);
        kevo_set_window_mode(game_window, width, height, kevo_start_full_screen);
    }
    active_video_mode = mode;
}

}  // namespace

// The position in this list is the item number used by the drawing and handling code; a null ends
// it.
const item_rect* const graphics_sound_items[] = {
    &back_to_main.rect,       &to_advanced.rect,        &preset_buttons[0].rect,    &preset_buttons[1].rect,
    &preset_buttons[2].rect,  &preset_buttons[3].rect,  &opt_video_mode.rect,       &switch_mode.rect,
    &opt_hide_rider.rect,     &opt_rigid_camera.rect,   &opt_fov.rect,              &opt_first_person_height.rect,
    &opt_first_person_angle.rect, &opt_third_person_height.rect, &opt_third_person_distance.rect, &opt_volume.rect,
    &opt_comp_volume.rect,    nullptr,
};

// Item 0 is the back button, then the settings in graphics_items order, then the closing null.
const item_rect* const advanced_graphics_items[] = {
    &back_to_graphics.rect,       &opt_ground_detail.rect,    &opt_ground_texture_levels.rect,
    &opt_ground_texture_resolution.rect, &opt_ground_mipmaps.rect, &opt_texture_compress.rect,
    &opt_render_method.rect,      &opt_use_shader.rect,       &opt_model_detail.rect,
    &opt_model_texture_detail.rect, &opt_roost_density.rect,  &opt_lens_flares.rect,
    &opt_reflections.rect,        nullptr,
};

namespace {

void format_preset_line(char* out, int size) {
    std::snprintf(out, std::size_t(size), "Current Settings: %s", graphics_preset_name(matching_graphics_preset()));
}

}  // namespace

void draw_graphics_sound_menu() {
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    const menu_palette_table& p = menu_palette;
    begin_titled_screen(graphics_title.label, back_to_main, cursor, scale);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(to_advanced, s == 1, cursor, scale, 15, 0);
    end_menu();

    // A second layout with its own scale; cursor and scale are filled anew, so nothing carries
    // over from the title part.
    begin_menu(36, 0, -6.125f, cursor, scale);
    // Centres the 23.33 wide preset column within the 47.33 wide rows: (47.33 - 23.33) / 2 = 12.
    // The shift of -12 after the loop returns to the left edge.
    advance_menu_layout(cursor, 12, -1.875f);
    char line[64];
    format_preset_line(line, sizeof line);
    draw_label_box(line, p.label_text, p.label_box, 23.33f, 0);
    for (int k = 0; k < graphics_preset_count; ++k) {
        advance_menu_layout(cursor, 0, -1.375f);
        draw_menu_button(preset_buttons[k], s == 2 + k, cursor, scale, 23.33f, 0);
    }
    advance_menu_layout(cursor, -12, -1.875f);
    draw_choice_item(opt_video_mode, s == 6, cursor, scale, wide, 0, 0.5f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(switch_mode, s == 7, cursor, scale, wide, 0);
    advance_menu_layout(cursor, 0, -1.875f);
    for (int k = 0; k < 2; ++k) {
        // The first choice already has its larger gap from the step before the loop.
        if (k > 0) advance_menu_layout(cursor, 0, -1.375f);
        draw_choice_item(*view_choices[k], s == 8 + k, cursor, scale, wide, 0, 0.5f);
    }
    for (int k = 0; k < 7; ++k) {
        advance_menu_layout(cursor, 0, -1.375f);
        draw_slider_item(*view_sliders[k], s == 10 + k, cursor, scale, wide, 0, 0.5f);
    }
    // Moves to about half the row width, so the text limits of -12.5 and 12.5 lie evenly around
    // the centre.
    advance_menu_layout(cursor, 23.67f, -1.5f);
    draw_text_centered_shadow(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
    advance_menu_layout(cursor, 0, -1);
    // Shrinks the driver lines; dividing their limits by 0.75 keeps the same width on screen, and
    // each step of -1 becomes 0.75.
    glScalef(0.75f, 0.75f, 0.75f);
    const char* driver[4] = {"Driver info:", gl_vendor, gl_renderer, gl_version};
    for (int k = 0; k < 4; ++k) {
        if (k > 0) glTranslatef(0, -1, 0);
        // A driver string may be null, in which case an empty line is drawn.
        draw_text_centered_shadow(1, 1, 1, 1, -12.5f / 0.75f, 12.5f / 0.75f, driver[k] ? driver[k] : "");
    }
    end_menu();
}

// The branches test rising item numbers, so each upper bound relies on the earlier branches having
// taken the smaller ones.
void handle_graphics_sound_menu(int event) {
    move_menu_selection(event, graphics_sound_item_count);
    const int item = selected_menu_item;
    if (item == 0) {
        if (is_activate_key(back_to_main, event)) open_menu(main_menu_id);
    } else if (item == 1) {
        if (is_activate_key(to_advanced, event)) open_menu(advanced_graphics_menu_id);
    } else if (item <= 5) {
        // Items 2 to 5 become presets 0 to 3.
        if (is_activate_key(preset_buttons[item - 2], event)) apply_graphics_preset(item - 2);
    } else if (item == 6) {
        handle_choice_key(opt_video_mode, event);
    } else if (item == 7) {
        // Choosing an entry in item 6 leaves the window alone; the change is made here, from the
        // mode selected at that moment.
        if (is_activate_key(switch_mode, event)) switch_video_mode();
    } else if (item <= 9) {
        handle_choice_key(*view_choices[item - 8], event);
    } else {
        // Items 10 to 16 become sliders 0 to 6, which relies on the selection staying below
        // graphics_sound_item_count.
        handle_slider_key(*view_sliders[item - 10], event);
    }
}

void draw_advanced_graphics_menu() {
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_titled_screen("Advanced Graphics Setup", back_to_graphics, cursor, scale);
    advance_menu_layout(cursor, 0, -2.875f);
    for (int k = 0; k < graphics_option_count; ++k) {
        if (k > 0) advance_menu_layout(cursor, 0, -1.375f);
        const graphics_item& g = graphics_items[k];
        // The two settings that depend on driver support get a narrower row with a tag beside it.
        const bool tagged = g.choice == &opt_render_method || g.choice == &opt_use_shader;
        const float width = tagged ? 31.67f : 41.99667f;
        // Keeps the split between label and value in line: 31.67 * 0.66303545 and 41.99667 * 0.5
        // are both about 21.
        const float fraction = tagged ? 0.66303545f : 0.5f;
        if (g.slider)
            draw_slider_item(*g.slider, s == 1 + k, cursor, scale, width, 0, fraction);
        else
            draw_choice_item(*g.choice, s == 1 + k, cursor, scale, width, 0, fraction);
        if (!tagged) continue;
        // The shift to the tag is undone afterwards, so the next row starts from the left edge
        // again.
        glPushMatrix();
        glTranslatef(width + 0.375f, 0, 0);
        // Render method 2 needs framebuffer objects and the other methods are tagged available.
        // The shader tag shows support itself, whatever is chosen.
        if (g.choice == &opt_render_method)
            draw_tag(!(opt_render_method.current == 2 && !fbo_supported));
        else
            draw_tag(shaders_supported != 0);
        glPopMatrix();
    }
    end_menu();
}

void handle_advanced_graphics_menu(int event) {
    move_menu_selection(event, advanced_item_count);
    const int item = selected_menu_item;
    if (item == 0) {
        if (is_activate_key(back_to_graphics, event)) open_menu(graphics_sound_menu_id);
        // Must leave here, because item 0 has no entry in graphics_items and the index below would
        // be -1.
        return;
    }
    const graphics_item& g = graphics_items[item - 1];
    if (g.slider)
        handle_slider_key(*g.slider, event);
    else
        handle_choice_key(*g.choice, event);
    // These two reach the running game at once; the rest wait for the next start.
    if (g.slider == &opt_roost_density) roost_frequency = int(opt_roost_density.value);
    // Copied after any event handled on this item, whether or not the event changed the value.
    if (g.choice == &opt_reflections) reflections_enabled = opt_reflections.current;
}
