// The editor's top view: the terrain seen straight from above in an
// orthographic projection, the statues, the overlay of the current mode
// (gradients, profile editor, gates, billboards, statues, decals, snap cell
// or brush outline) and the settings panel with its status lines at the
// window's left edge. Drawing changes no editor state except the panel
// rectangles the pointer tests use.
#pragma once

struct billboard;

void draw_editor();

// A flat ring at height 0 around (x, z).
void draw_ground_ring(float x, float z, float radius, float width);
// The heading glyph in its own frame (ring radius, length, width).
void draw_heading_glyph(float ring_radius, float length, float width);
void draw_gradient_overlay(int index);
void draw_billboard_glyph(const billboard& b, const float colour_a[3], const float colour_b[3]);
void draw_editor_statues();
void draw_editor_quad(unsigned int texture);
void draw_editor_decals();
// The brush outline around the map position m.
void draw_editor_overlay(const float m[2]);
