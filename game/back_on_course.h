// Ending a time-trial attempt: the ghost and the recordings go, and the rider
// of slot 0 is set down still a few gates before the lap line.
#pragma once

void put_rider_back_on_course();
