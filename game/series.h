// Points series. Least form: no series is listed or run.
#pragma once

void scan_points_series();
void save_series_event_result();
void free_points_series();
