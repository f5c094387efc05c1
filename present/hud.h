// The heads-up display over the riding and chase views: the suspension
// telemetry graphs, the tachometer with the gear, the pit board with the
// riders closing in from behind, the name of a rider driven from its
// history, the lean arc, the track map with every rider, and the title of
// the first three seconds. Drawn in the overlay space at depth -1.
#pragma once

#include "game/race_tick.h"
#include "present/menu_widgets.h"

struct bike;

// The telemetry rings and their switch are the race tick's.
// The tachometer face and the gear atlas; the pit board and the title.
extern unsigned int gauge_textures[2];
extern unsigned int hud_textures[2];
inline unsigned int& pit_board_texture = hud_textures[0];

// "map_scale": 0.125 .. 8, 1 by default.
extern float map_scale;
// The bike setup's "Lean Indicator".
extern menu_choice opt_lean_indicator;

void draw_hud(int slot);
// White text centred across the window on a line of a 30-line layout.
void draw_centered_line(int line, const char* text, bool shadow);
// The name of a rider driven from its history, on line 28.
void draw_name_label(int slot);
void draw_timing_panel(int slot);
// The pit board's closing-riders bar of the bike at running-order row r:
// " NUMBER (D.D) " for each rider a lap or more ahead that came through the
// bike's recent gate (at most 15 s before its latest) no more than 3 s after
// it; empty when there is none.
void closing_riders_text(const bike& b, int r, char* text, int size);
// A ring segment between angles (radians clockwise from up) and radii.
void draw_gauge_arc(float a0, float a1, float r0, float r1, const float inner[4], const float outer[4]);
void draw_telemetry_frame();
// Vertices of a line strip the caller has begun.
void draw_telemetry_trace(const float* values, const float* weights, const float colour0[4], const float colour1[4],
                          int count, int first, float scale);

// The needle's turn in degrees, clockwise, for an engine speed.
float tachometer_needle_degrees(float rpm);
// The atlas cell's corner (u, v) of a gear index (0 = first gear).
void gear_atlas_cell(int gear, float& u, float& v);
// "m:ss.t" of a time in seconds, tenths truncated.
void format_lap_time(char* out, int size, const char* prefix, float seconds);
