// Gradients and height profiles: evaluating the selected gradient's profile,
// the values the gradient brushes aim at, and the press tools of the modes
// Gradient Placement, Gradient Edit and Timing Gate. The `gradient` record
// itself is declared with the editor's state, which keeps the list.
//
// Every function works on editor_selected_gradient and does nothing (or
// answers 0) when that is not a valid index.
#pragma once

struct gradient;

// The selected gradient, or null.
gradient* selected_gradient();

// A flat profile of at most two points, which follows the gradient's length.
bool has_flat_short_profile(const gradient& g);

// Slope of the selected profile at point i.
float get_profile_slope(int i);
// Height of the piece from point i to i + 1 at t in 0..1, as a Curve.
float eval_profile_segment(int i, float t);
// Height of the selected profile at a distance.
float get_profile_value(float distance);
// What the linear and radial gradient brushes aim at for a ground point.
float get_linear_gradient_value(float x, float z);
float get_radial_gradient_value(float x, float z);

// Presses and panel actions over the pointer's map position.
void pick_gradient();
void reset_gradient_profile();
void create_gradient();
void edit_profile_point();
void pick_timing_gate();
