// The panel's gradient actions, least form.
#include "editor/gradient_actions.h"

#include "editor/editor_state.h"

void set_gradient_from_terrain() {}

void copy_gradient() {
    if (editor_selected_gradient < 0 || editor_selected_gradient >= editor_gradients.count)
        editor_message = "No gradient selected";
}

void snap_statue_to_gradient() {}
