// Points series. Least form: no series is listed or run.
#pragma once

void scan_points_series();
void save_series_event_result();
void free_points_series();

// The series whose next event was entered and is still to be recorded, and
// the events done when it was entered; -1 when none.
extern int entered_series;
extern int entered_series_event;
// The name of event e of series s; null when there is no such event.
const char* series_event_name(int s, int e);
