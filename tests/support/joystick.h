// A virtual game controller for tests of the input devices.
#pragma once

// Attaches an SDL virtual joystick with the given counts (the joystick
// subsystem must be up) and returns its device index, -1 on failure.
int attach_test_joystick(const char* name, int axes, int buttons, int hats);
