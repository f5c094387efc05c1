// Points series, least form: nothing to scan, save or free.
#include "game/series.h"

void scan_points_series() {}
void save_series_event_result() {}
void free_points_series() {}
