// The auto pilot of the computer riders. Least form: the riders hold still
// until their driver lands.
#pragma once

struct bike;

void set_auto_pilot_personality(bike& b, const char* personality);
void drive_auto_pilot(bike& b);
