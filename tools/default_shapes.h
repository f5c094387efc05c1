// The seven shared bike collision shapes of the default game data, made from
// spheres placed on each body in its own coordinates, as the exact text of
// their ".shp" files.
#pragma once

#include <string>
#include <string_view>

// The file text for a data name without its "@" ("generic_frame.shp",
// "front_wheel.shp", ...); empty for a name that is not one of the seven.
std::string default_shape_text(std::string_view name);

// The digest of the seven texts read in their fixed order as one stream, as
// 40 lower-case hex characters: what check_fixed_shapes computes over data
// made from them.
std::string default_shape_set_digest();
