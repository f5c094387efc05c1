// Scripted input and a tick trace for the end-to-end tests. BV_TEST_SCRIPT
// holds events "tick:key name:1|0" separated by commas: each is posted to
// the window's queue stamped at the moment of that tick of simulated time
// (tick 1 ends 1/128 s after the loop starts), so it lands in that tick.
// The key name "close" is the window's close request; "char N" types the
// character N. With BV_TEST_TRACE
// set, every tick of the tick driver logs its number, the rider controls
// and the viewed bike's frame position and its horizontal facing (online
// also every 32 ticks each other rider's), and every frame its number and
// the ticks run so far.
#pragma once

struct kevo_window;

// Reads the environment; call once the window is open.
void load_test_script(kevo_window* window);
// Posts the events whose tick lies within the simulated time up to target.
void post_scripted_events(double now, double target_time);
// One trace line when tracing is on.
void trace_tick(int tick, const float (&controls)[9]);
// After a frame's ticks: the frame's number and the ticks run so far.
void trace_frame(int frame, int ticks);
