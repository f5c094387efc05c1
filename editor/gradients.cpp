// Gradients and height profiles, least form: no gradient is ever made, so
// every query answers as for an empty profile.
#include "editor/gradients.h"

#include "editor/editor_state.h"

float get_profile_slope(int) { return 0; }
float eval_profile_segment(int, float) { return 0; }
float get_profile_value(float) { return 0; }
float get_linear_gradient_value(float, float) { return 0; }
float get_radial_gradient_value(float, float) { return 0; }

void pick_gradient() {}
void reset_gradient_profile() {}
void create_gradient() {}
void edit_profile_point() {}

void pick_timing_gate() {
    editor_selected_gate = -1;
    editor_pick_state = 0;
}
