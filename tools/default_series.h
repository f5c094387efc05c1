// The default data set's points series: one championship over the default
// tracks, a round on each, two motos a round.
#pragma once

#include <string>

// The archive member that holds it.
inline constexpr const char* default_series_member = "series/valley_cup.series";

// The whole ".series" text.
std::string default_series_text();
