// The tick driver: one fixed tick of input, controls, cameras, the network
// client and the race tick, run by the frame loop while simulated time is
// behind the target.
#pragma once

#include "game/controls.h"

// The frame's ticks begin: the menu seen at the previous event starts from
// the menu after the pointer step.
void start_frame_ticks();
void run_tick();

// The deadline of a tick: the moment of real time the tick stands for.
double tick_deadline(double now, double target_time, double simulated_time);

// The nine control values of the last tick (for tests and the HUD).
extern float rider_controls[rider_control_count];
extern int trackside_follow;
extern int trackside_camera_choice;  // -1 the free camera
