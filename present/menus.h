// The menu dispatcher. Least form: no menu screen exists yet, so a menu that
// is "open" draws nothing and takes its keys without effect.
#pragma once

extern int current_menu_id;     // -1 when no menu is open
extern int selected_menu_item;
extern int menu_changed;        // the menu changed since the last frame
extern int pointer_seen;        // the left pointer button is held

void draw_current_menu();
void handle_menu_event(int code);
void select_hovered_menu_item();
