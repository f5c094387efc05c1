// The statue tools, least form.
#include "editor/statue_tools.h"

#include "editor/editor_state.h"

void pick_statue() {
    editor_selected_statue = -1;
    editor_pick_state = 0;
}
void delete_statue_under_mouse() {}
void duplicate_statue_at_mouse() {}
void interpolate_statues() {}
