// The decal tools, least form.
#include "editor/decal_tools.h"

#include "editor/editor_state.h"

void press_decal_tool() { editor_pick_state = 0; }
void stamp_decal(int) {}
void transform_decal_selection(const decal&, const decal&, float) {}
void pick_decal(int, float) {}
void delete_decals_at_pointer(float) {}
