// The projection of every view and the three ways a camera matrix is made.
// A camera matrix is nine floats, a rotation stored row by row that takes
// camera coordinates to world coordinates: its columns are the camera's
// right, up and backward axes; the camera looks along minus the third.
#pragma once

// Half the view's width and height at distance 1 in front of the eye, as the
// last set_projection left them; overlays lay out in this space at depth -1.
extern float view_half_width;
extern float view_half_height;

// The two half extents for a window and a field of view in degrees: the
// field of view is the horizontal angle of a 4:3 frame, so a wider window
// keeps that frame's height and shows more at the sides.
void compute_view_half_extents(float width, float height, float field_of_view, float& half_width,
                               float& half_height);

// Sets the viewport and the perspective projection (near and far planes of
// the track's lighting), writes the half extents and leaves the modelview
// matrix current with the identity.
void set_projection(float width, float height, float field_of_view);

// Yaw 0 and pitch 0 look along +z with the right axis along -x; the yaw
// turns toward +x and a positive pitch looks up.
void set_matrix_from_yaw_pitch(float matrix[9], float pitch, float yaw);
// The rotation of a unit quaternion (w, x, y, z); not normalised here.
void set_matrix_from_quaternion(float matrix[9], float w, float x, float y, float z);
// The camera at eye looking at target, its right axis kept horizontal. The
// eye must not stand straight above or below the target.
void set_matrix_look_at(float matrix[9], const float eye[3], const float target[3]);

// 1 when a sphere can show in the view of the camera at eye with the camera
// matrix, by the half extents of the last set_projection: it reaches inside
// the four side planes and in front of the eye (the near and far planes are
// not tested).
int is_sphere_in_view(const float centre[3], float radius, const float eye[3], const float matrix[9]);

// Overlay lines: saves the matrix and sets up a frame in which n text lines
// fill the window's height, line 0 (y 0..1) at the top, x 0 at the left
// edge. end_overlay_lines restores the matrix.
void begin_overlay_lines(int lines);
void end_overlay_lines();
// One blended, untextured quad at z 0 of the current frame.
void draw_overlay_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
