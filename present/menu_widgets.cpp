// Menu widgets: the 4:3 menu area and its layout cursor, the framed label
// box every item is made of, the items' drawing with their pointer
// rectangles, and the per-record key and pointer handling.
#include "present/menu_widgets.h"

#include "core/fonts.h"
#include "game/controls.h"
#include "game/frame_loop.h"
#include "present/projection.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {
// Keeps drawing and pointer input in step for menus measured in text lines. begin_menu sets up the
// matrix and a matching cursor and scale; the item functions draw at the matrix and store pixel
// rectangles from the cursor, and the key handlers later test the mouse against those rectangles.
// Items must therefore be drawn before a pointer event can hit them. Handlers change only the
// record they are given, apart from one search text shared by all choices, which is cleared when
// another choice takes a key.
constexpr float b = 0.125f;  // the border width
}  // namespace

// The values are assigned by position, so their order must follow the fields of
// menu_palette_table.
const menu_palette_table menu_palette = {
    b,
    {0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f},
    {0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f},
    {0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f},
    {0.9f, 0.9f, 0.9f, 0.8f},  {0, 0, 0, 1},
    {0, 1, 0, 0.3f},           {0.9f, 0.9f, 0.9f, 0.8f},
    {0, 1, 0, 0.8f},           {0.9f, 0.9f, 0.9f, 1},
    {0, 0, 0, 0.25f},          {0.9f, 0.9f, 0.9f, 1},
    {0, 1, 0, 0.5f},           {0.9f, 0.9f, 0.9f, 1},
    {1, 0, 0, 0.5f},           {0, 0, 0, 1},
    {0.2f, 0.2f, 0.2f, 0.5f},
};

// One search serves all choices; choice_search_target tells which record the typed text belongs
// to.
char choice_search_text[256] = "";
const menu_choice* choice_search_target = nullptr;

namespace {


const menu_color& box_of(int selected) { return selected ? menu_palette.selected_box : menu_palette.item_box; }
const menu_color& text_of(int selected) { return selected ? menu_palette.selected_text : menu_palette.item_text; }

void quad(const menu_color& c, float x0, float y0, float x1, float y1) { draw_quad_rgba(c.r, c.g, c.b, c.a, x0, y0, x1, y1); }

// The frame strips and then the whole box around the inner area x0..x1,
// y 0..1: the frame is covered twice and shows denser than the inside.
void draw_framed_box(const menu_color& c, float x0, float x1) {
    quad(c, x0 - b, 1, x1 + b, 1 + b);
    quad(c, x0 - b, -b, x1 + b, 0);
    quad(c, x0 - b, 0, x0, 1);
    quad(c, x1, 0, x1 + b, 1);
    quad(c, x0 - b, -b, x1 + b, 1 + b);
}

// The rectangle is one line high and leaves out the border. scale.y is negative because pixels
// count downwards: at 20 pixels a line, a cursor y of -5 gives y0 = 80 and y1 = 100.
void store_rect(item_rect& rect, const menu_cursor& cursor, const menu_scale& scale, float width) {
    rect.x0 = int(cursor.x * scale.x);
    rect.y0 = int((cursor.y + 1) * scale.y);
    rect.x1 = int((cursor.x + width) * scale.x);
    rect.y1 = int(cursor.y * scale.y);
}

// The label box moved right by dx.
void draw_label_box_at(float dx, const char* text, const menu_color& text_color, const menu_color& box_color,
                       float width, float align) {
    glPushMatrix();
    glTranslatef(dx, 0, 0);
    draw_label_box(text, text_color, box_color, width, align);
    glPopMatrix();
}

void draw_item_label(const char* label, float width, float align) {
    draw_label_box(label ? label : "", menu_palette.label_text, menu_palette.label_box, width, align);
}

bool contains_ignoring_case(const char* text, const char* part) {
    const std::size_t n = std::strlen(part);
    // An empty search matches everything, which lets the Tab key step through all entries when
    // nothing was typed.
    if (n == 0) return true;
    for (const char* p = text; *p; ++p)
        if (strncasecmp(p, part, n) == 0) return true;
    return false;
}

// A missing table, an index out of range and a null entry all read as an empty string, so callers
// need no checks of their own.
const char* choice_string(const menu_choice& c, int index) {
    if (!c.strings || index < 0 || index >= c.count || !c.strings[index]) return "";
    return c.strings[index];
}

bool current_contains_search(const menu_choice& c) {
    return contains_ignoring_case(choice_string(c, c.current), choice_search_text);
}

// Meant for moves of one step: any index below zero goes to the last entry and any past the end to
// the first, whatever the distance.
int wrap_choice(int index, int count) {
    if (index < 0) return count - 1;
    if (index >= count) return 0;
    return index;
}

bool is_key(int event, int ui) { return event == ui_keys[ui]; }

bool printable(int event) { return event >= 32 && event <= 126; }

}  // namespace

void set_overlay_gl_state() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
}

// Fits a 4:3 area of the given number of lines into the window and pushes a matrix that end_menu
// must pop. Drawing counts from the area's corner, but the cursor counts from the window's, so it
// also carries the margin beside or above the area.
void begin_menu(float height, float origin_x, float origin_y, menu_cursor& cursor, menu_scale& scale) {
    const float w = view_half_width, h = view_half_height;
    set_overlay_gl_state();
    glPushMatrix();
    glLoadIdentity();
    if (w / h > 4.0f / 3.0f) {
        glTranslatef(-4 * h / 3, h, -1);
        const float s = 2 * h / height;
        glScalef(s, s, s);
        // With w = 2, h = 1 and 30 lines the margin is 10 units. In a 1200 by 600 window that is
        // 200 pixels, just what an 800-pixel area leaves on each side.
        cursor = {origin_x + (w - 4 * h / 3) * height / (2 * h), origin_y};
        scale = {float(window_height) / height, -float(window_height) / height};
    } else {
        glTranslatef(-w, 0.75f * w, -1);
        const float s = 1.5f * w / height;
        glScalef(s, s, s);
        // A window narrower than 4:3 is limited by its width and has its margin above: w = h = 1
        // and 30 lines give -5, or 100 pixels in an 800 by 800 window.
        cursor = {origin_x, origin_y - (h - 0.75f * w) * (4.0f / 3 * height) / (2 * w)};
        const float px = float(window_width) / (4.0f / 3 * height);
        scale = {px, -px};
    }
    glTranslatef(origin_x, origin_y, 0);
}

// Covers the whole window height from the left edge, with the origin at the bottom of the first
// line. It gives no cursor, so it suits text without pointer rectangles; end_menu closes it as
// well.
void begin_menu_lines(int lines) {
    set_overlay_gl_state();
    glPushMatrix();
    glLoadIdentity();
    const float a = 2 * view_half_height / float(lines);
    glTranslatef(-view_half_width, view_half_height - a, -1);
    glScalef(a, a, a);
}

// Only the matrix comes back; depth test, culling, lighting and fog stay disabled.
void end_menu() { glPopMatrix(); }

// The matrix and the cursor must move together, or the stored rectangles would drift away from
// what is drawn.
void advance_menu_layout(menu_cursor& cursor, float dx, float dy) {
    glTranslatef(dx, dy, 0);
    cursor.x += dx;
    cursor.y += dy;
}

// No mouse position can lie inside this rectangle, because is_mouse_in_rect compares strictly and
// both edges are equal.
item_rect& clear_item_rect(item_rect& rect) {
    rect = {-1, -1, -1, -1};
    return rect;
}

// Sets all the state it needs and leaves texturing and blending off, so textured or blended
// drawing after it must enable them again.
void draw_quad_rgba(float r, float g, float bl, float a, float x0, float y0, float x1, float y1) {
    set_overlay_gl_state();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, bl, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x0, y1, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glDisable(GL_BLEND);
}

void draw_label_box(const char* text, const menu_color& text_color, const menu_color& box_color, float width,
                    float align) {
    const float tw = measure_text(text);
    // The box grows to fit text wider than asked, which then starts at its left edge.
    const float w = tw > width ? tw : width;
    draw_framed_box(box_color, 0, w);
    glPushMatrix();
    // align shares out the spare room, 0 for left and 1 for right: text 4 wide in a box of 10 with
    // 0.5 starts at 3.
    glTranslatef((w - tw) * align, 0, 0);
    draw_text_color(text_color.r, text_color.g, text_color.b, text_color.a, text);
    glPopMatrix();
}

void draw_text_item(menu_button& button, const menu_cursor& cursor, const menu_scale& scale, float width, float align,
                    const menu_color& text_color, const menu_color& box_color) {
    store_rect(button.rect, cursor, scale, width);
    draw_label_box(button.label ? button.label : "", text_color, box_color, width, align);
}

void draw_menu_button(menu_button& button, int selected, const menu_cursor& cursor, const menu_scale& scale,
                      float width, float align) {
    draw_text_item(button, cursor, scale, width, align, text_of(selected), box_of(selected));
}

void draw_list_row(menu_button& button, int selected, const menu_cursor& cursor, const menu_scale& scale, float width,
                   float align, int row) {
    const menu_palette_table& p = menu_palette;
    const bool odd = row % 2 != 0;
    // Selection takes precedence over the row's striping.
    const menu_color& box = selected ? p.selected_box : odd ? p.odd_row_box : p.even_row_box;
    const menu_color& text = selected ? p.selected_text : odd ? p.odd_row_text : p.even_row_text;
    draw_text_item(button, cursor, scale, width, align, text, box);
}

void format_choice_value(const menu_choice& choice, char* out, int size) {
    if (size <= 0) return;
    char value[1024];
    std::snprintf(value, sizeof value, "%s", choice_string(choice, choice.current));
    const std::size_t n = std::strlen(choice_search_text);
    const char* match = nullptr;
    // Only the choice being searched is highlighted. Empty search text is excluded because it
    // would match at every position.
    if (&choice == choice_search_target && n > 0)
        for (const char* p = value; *p; ++p)
            if (strncasecmp(p, choice_search_text, n) == 0) match = p;
    if (!match) {
        std::snprintf(out, std::size_t(size), "%s", value);
        return;
    }
    // The escape sequences switch the text colour to red for the matched part and back; they add
    // nine characters to the value.
    std::snprintf(out, std::size_t(size), "%.*s\x1b[31m%s\x1b[0m%s", int(match - value), value, choice_search_text,
                  match + n);
}

void draw_choice_item(menu_choice& choice, int selected, const menu_cursor& cursor, const menu_scale& scale,
                      float width, float align, float f) {
    store_rect(choice.rect, cursor, scale, width);
    // Each inner width gives up one border, so the label's frame ends and the value's frame begins
    // at exactly f * width.
    draw_item_label(choice.label, f * width - b, align);
    char value[1400];
    format_choice_value(choice, value, sizeof value);
    draw_label_box_at(f * width + b, value, text_of(selected), box_of(selected), (1 - f) * width - b, align);
}

void draw_slider_item(menu_slider& slider, int selected, const menu_cursor& cursor, const menu_scale& scale,
                      float width, float align, float f) {
    char text[64];
    // The number box is sized for the maximum or 1000, whichever is larger, so it keeps its width
    // as the value changes, and sliders with maxima up to 1000 line up.
    std::snprintf(text, sizeof text, "%.2f", slider.maximum > 1000 ? slider.maximum : 1000.0);
    const float tw = measure_text(text);
    std::snprintf(text, sizeof text, "%.2f", slider.value);
    double v = (slider.value - slider.minimum) / (slider.maximum - slider.minimum);
    if (!(v > 0)) v = 0;  // also an empty range
    if (v > 1) v = 1;
    store_rect(slider.rect, cursor, scale, width);
    const float l = f * width;
    // The label gives up the number's width and three borders: its own right one and the two
    // around the number box.
    draw_item_label(slider.label, l - tw - 3 * b, align);
    draw_label_box_at(l - tw - b, text, menu_palette.label_text, menu_palette.label_box, tw, 1);
    const float x = l + b;
    // The bar's pixel ends are stored apart from the item's rectangle because handle_slider_key
    // converts a mouse position to a value along the bar alone.
    slider.bar_x0 = int((cursor.x + x) * scale.x);
    slider.bar_x1 = int((cursor.x + width) * scale.x);
    draw_framed_box(box_of(selected), x, width);
    quad(text_of(selected), x, 0, x + (width - x) * float(v), 1);
}

void draw_text_field_item(menu_text_field& field, int selected, const menu_cursor& cursor, const menu_scale& scale,
                          float width, float align, float f) {
    store_rect(field.rect, cursor, scale, width);
    draw_item_label(field.label, f * width - b, align);
    glPushMatrix();
    glTranslatef(f * width + b, 0, 0);
    draw_framed_box(box_of(selected), 0, (1 - f) * width - b);
    // The caret is drawn first so that the character under it stays readable on top.
    if (selected) draw_text_caret(field, 0.5f, 0.5f, 0.5f, field.caret);
    const menu_color& t = text_of(selected);
    draw_text_color(t.r, t.g, t.b, t.a, field.text ? field.text : "");
    glPopMatrix();
}

// Draws a block as wide as the character at the position, or as a space at the end of the text. A
// position outside the text draws nothing.
void draw_text_caret(const menu_text_field& field, float r, float g, float bl, int position) {
    if (!field.text || position < 0) return;
    const int length = int(std::strlen(field.text));
    if (position > length) return;
    char before[1024];
    std::snprintf(before, sizeof before, "%.*s", position, field.text);
    const char at[2] = {position < length ? field.text[position] : ' ', 0};
    const float x0 = measure_text(before);
    const float cw = measure_text(at);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, bl, 1);
    glBegin(GL_QUADS);
    glVertex3f(x0, 0, 0);
    glVertex3f(x0, 1, 0);
    glVertex3f(x0 + cw, 1, 0);
    glVertex3f(x0 + cw, 0, 0);
    glEnd();
}

// The comparison is exact, including case. Without a match the current entry stays and the result
// is 0.
int set_choice_by_name(menu_choice& choice, const char* text) {
    if (!choice.strings || !text) return 0;
    for (int i = 0; i < choice.count; ++i)
        if (choice.strings[i] && std::strcmp(choice.strings[i], text) == 0) {
            choice.current = i;
            return 1;
        }
    return 0;
}

int set_slider_from_string(menu_slider& slider, const char* text) {
    float v = 0;
    // Text that starts with no number, or reads as NaN, leaves the slider unchanged; NaN would
    // slip through both range comparisons below.
    if (!text || std::sscanf(text, "%f", &v) != 1 || std::isnan(v)) return 0;
    double d = v;
    if (d < slider.minimum) d = slider.minimum;
    if (d > slider.maximum) d = slider.maximum;
    slider.value = d;
    return 1;
}

int set_text_field(menu_text_field& field, const char* text) {
    // The buffer must hold max_length + 1 bytes, since the terminator goes to index max_length.
    if (!field.text || field.max_length < 0) return 0;
    // strncpy fills the rest of the field with zeros but adds no terminator to text that fills it,
    // hence the explicit one below. The caret is not moved here; handle_text_field_key brings it
    // back into range.
    std::strncpy(field.text, text ? text : "", std::size_t(field.max_length));
    field.text[field.max_length] = 0;
    return 1;
}

int is_mouse_in_rect(const item_rect& r) {
    return r.x0 < mouse_x && mouse_x < r.x1 && r.y0 < mouse_y && mouse_y < r.y1;
}

// Gives the index of the first rectangle hit, in list order, or -1 for none or a null list.
int find_item_under_mouse(const item_rect* const* list) {
    if (!list) return -1;
    for (int i = 0; list[i]; ++i)
        if (is_mouse_in_rect(*list[i])) return i;
    return -1;
}

// Keys act wherever the pointer is; ui_cursor_left acts only with the pointer inside the button.
int is_activate_key(const menu_button& button, int event) {
    if (is_key(event, ui_enter) || is_key(event, ui_keypad_enter) || event == ' ') return 1;
    return is_key(event, ui_cursor_left) && is_mouse_in_rect(button.rect);
}

void handle_choice_key(menu_choice& c, int event) {
    // Taking a key for another choice drops the old search, so its letters cannot carry over.
    if (choice_search_target != &c) {
        choice_search_target = &c;
        choice_search_text[0] = 0;
    }
    if (event == 8) {
        choice_search_text[0] = 0;
        return;
    }
    // A choice without strings has nothing to move to.
    if (c.count <= 0 || !c.strings) return;
    // A stale index is reset before use, so the searches and steps below start from a real entry.
    if (c.current < 0 || c.current >= c.count) c.current = 0;
    if (event == 9) {
        // Tab first leaves the present entry, which would otherwise match again, then goes on to
        // the next match; the count bounds the walk to one round.
        c.current = wrap_choice(c.current + 1, c.count);
        for (int i = 0; i < c.count && !current_contains_search(c); ++i) c.current = wrap_choice(c.current + 1, c.count);
        return;
    }
    if (printable(event)) {
        const std::size_t n = std::strlen(choice_search_text);
        // Stops at 255 characters, the most the buffer holds beside the terminator.
        if (n >= 255) return;
        choice_search_text[n] = char(event);
        choice_search_text[n + 1] = 0;
        const int start = c.current;
        // The search begins at the present entry, so it stays if it still matches. With Alpha,
        // Beta and Gamma, typing "m" on Alpha moves to Gamma.
        for (int i = 0; i < c.count; ++i) {
            if (current_contains_search(c)) return;
            c.current = wrap_choice(c.current + 1, c.count);
        }
        // No entry matched, so the new character is taken back and the selection restored; the
        // earlier search remains usable.
        choice_search_text[n] = 0;
        c.current = start;
        return;
    }
    if (is_key(event, ui_enter) || is_key(event, ui_keypad_enter) || is_key(event, ui_right) ||
        (is_key(event, ui_cursor_left) && is_mouse_in_rect(c.rect))) {
        choice_search_text[0] = 0;
        // The step may leave the range by one at either end; wrap_choice at the end of the
        // function brings it back round.
        c.current += 1;
    } else if (is_key(event, ui_left)) {
        choice_search_text[0] = 0;
        c.current -= 1;
    }
    c.current = wrap_choice(c.current, c.count);
}

void handle_slider_key(menu_slider& s, int event) {
    double v;
    if (is_key(event, ui_left)) {
        v = s.value - s.step;
    } else if (is_key(event, ui_right)) {
        v = s.value + s.step;
    } else if (is_key(event, ui_cursor_left) || event == pointer_drag_event) {
        // A press up to 15 pixels left of the bar still counts, and the clamp below turns it into
        // the minimum, which makes that end easy to reach.
        if (!is_mouse_in_rect(s.rect) || mouse_x < s.bar_x0 - 15 || mouse_x > s.bar_x1 + 15) return;
        // A bar of no width has no place along it.
        if (s.bar_x1 <= s.bar_x0) return;
        const double along = double(mouse_x - s.bar_x0) / double(s.bar_x1 - s.bar_x0) * (s.maximum - s.minimum);
        // Rounds to the nearest step counted from the minimum. On a bar from 100 to 300 with range
        // 0 to 10 and step 0.5, mouse 175 gives 3.75, which becomes 4. Without a positive step the
        // place is used as it is.
        v = s.step > 0 ? std::floor(along / s.step + 0.5) * s.step + s.minimum : along + s.minimum;
    } else {
        return;
    }
    // The result is narrowed to float before the limits apply, so the limits are compared in float
    // as well. NaN keeps the old value.
    float f = float(v);
    if (std::isnan(f)) return;
    if (f < float(s.minimum)) f = float(s.minimum);
    if (f > float(s.maximum)) f = float(s.maximum);
    s.value = f;
}

void handle_text_field_key(menu_text_field& field, int event) {
    if (!field.text || field.max_length <= 0) return;
    char* t = field.text;
    const int length = int(std::strlen(t));
    int& caret = field.caret;
    // The text may have been replaced since the last key, so the caret is brought inside it before
    // anything is indexed.
    if (caret < 0) caret = 0;
    if (caret > length) caret = length;
    if (is_key(event, ui_left) || is_key(event, ui_right)) {
        caret += is_key(event, ui_left) ? -1 : 1;
        if (caret < 0) caret = 0;
        if (caret > length) caret = length;
        return;
    }
    if (event == 8 || event == 127) {
        if (event == 8) {
            if (caret == 0) return;
            // Backspace is a step left followed by the delete that code 127 does at the caret.
            caret -= 1;
        }
        if (caret >= length) return;
        // The count takes in the terminator: Backspace in "abcd" with the caret at 2 moves three
        // bytes and leaves "acd".
        std::memmove(t + caret, t + caret + 1, std::size_t(length - caret));
        return;
    }
    if (!printable(event) || caret >= field.max_length) return;
    if (field.insert_mode == 1) {
        // Shifts the tail right by one and drops the last character of a full field: with
        // max_length 4, typing "x" at 1 in "abcd" gives "axbc".
        std::memmove(t + caret + 1, t + caret, std::size_t(field.max_length - 1 - caret));
        t[field.max_length] = 0;
    }
    // Outside insert mode this replaces the character at the caret. At the end of the text it
    // replaces the terminator, so the bytes behind the text must be zero, as set_text_field leaves
    // them.
    t[caret] = char(event);
    caret += 1;
}
