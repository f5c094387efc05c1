// Menu widgets: the static records every setting of the game lives in
// (buttons, choices, sliders, text fields), their drawing in the 4:3 menu
// area, and the operations that change a record in response to one key or
// pointer event. Drawing an item stores the window-pixel rectangle it took,
// so the pointer tests always test what the last frame showed.
#pragma once

// Window pixels, origin top-left, y down; all -1 when the item is not drawn.
struct item_rect {
    int x0, y0, x1, y1;
};

struct menu_button {
    const char* label;  // may be null for an empty list row
    item_rect rect;
};

struct menu_choice {
    const char* label;
    const char* const* strings;
    int count;
    int current;
    item_rect rect;
};

struct menu_slider {
    const char* label;
    double value, step, minimum, maximum;
    item_rect rect;
    int bar_x0, bar_x1;  // window-pixel ends of the bar, stored when drawn
};

// text holds max_length + 1 bytes, NUL-terminated, NULs after the end.
struct menu_text_field {
    const char* label;
    int max_length;
    char* text;
    int caret;
    int insert_mode;  // 1 inserts typed characters, anything else overwrites
    item_rect rect;
};

struct menu_color {
    float r, g, b, a;
};

struct menu_palette_table {
    float border_width;
    menu_color odd_row_box, odd_row_text;
    menu_color even_row_box, even_row_text;
    menu_color item_box, item_text;
    menu_color selected_box, selected_text;
    menu_color start_box, start_text;
    menu_color selected_start_box, selected_start_text;
    menu_color label_box, label_text;
    menu_color available_box, available_text;
    menu_color not_available_box, not_available_text;
    menu_color backdrop;
};
extern const menu_palette_table menu_palette;

// The layout cursor (menu units from the window's top-left corner) and the
// window pixels per menu unit (y negated).
struct menu_cursor {
    float x, y;
};
struct menu_scale {
    float x, y;
};

// Type-to-search of the choices.
extern char choice_search_text[256];
extern const menu_choice* choice_search_target;

// Overlays draw over the finished scene: no depth test, culling, lighting
// or fog.
void set_overlay_gl_state();
void begin_menu(float height, float origin_x, float origin_y, menu_cursor& cursor, menu_scale& scale);
void begin_menu_lines(int lines);
void end_menu();
void advance_menu_layout(menu_cursor& cursor, float dx, float dy);
item_rect& clear_item_rect(item_rect& rect);

void draw_quad_rgba(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
void draw_label_box(const char* text, const menu_color& text_color, const menu_color& box_color, float width,
                    float align);
void draw_text_item(menu_button& button, const menu_cursor& cursor, const menu_scale& scale, float width, float align,
                    const menu_color& text_color, const menu_color& box_color);
void draw_menu_button(menu_button& button, int selected, const menu_cursor& cursor, const menu_scale& scale,
                      float width, float align);
void draw_list_row(menu_button& button, int selected, const menu_cursor& cursor, const menu_scale& scale, float width,
                   float align, int row);
void draw_choice_item(menu_choice& choice, int selected, const menu_cursor& cursor, const menu_scale& scale,
                      float width, float align, float label_fraction);
void draw_slider_item(menu_slider& slider, int selected, const menu_cursor& cursor, const menu_scale& scale,
                      float width, float align, float label_fraction);
void draw_text_field_item(menu_text_field& field, int selected, const menu_cursor& cursor, const menu_scale& scale,
                          float width, float align, float label_fraction);
void draw_text_caret(const menu_text_field& field, float r, float g, float b, int position);

// The value text a choice shows: the current string, with the later match
// of an active search highlighted in red. Written into out (size bytes).
void format_choice_value(const menu_choice& choice, char* out, int size);

// Setters from text (settings files, the console).
int set_choice_by_name(menu_choice& choice, const char* text);
int set_slider_from_string(menu_slider& slider, const char* text);
int set_text_field(menu_text_field& field, const char* text);

// Pointer tests, strict on every side.
int is_mouse_in_rect(const item_rect& rect);
// list: item rectangles ended by a null pointer; -1 when none holds the pointer.
int find_item_under_mouse(const item_rect* const* list);
int is_activate_key(const menu_button& button, int event);

void handle_choice_key(menu_choice& choice, int event);
void handle_slider_key(menu_slider& slider, int event);
void handle_text_field_key(menu_text_field& field, int event);

// The event the frame loop sends while the pointer moves with the left
// button held.
inline constexpr int pointer_drag_event = 16;
