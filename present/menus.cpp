// Menus, least form: nothing is drawn and events change nothing.
#include "present/menus.h"

int current_menu_id = -1;
int selected_menu_item = 0;
int menu_changed = 0;
int pointer_seen = 0;

void draw_current_menu() {}
void handle_menu_event(int) {}
void select_hovered_menu_item() {}
