// The default bike and rider models: low-poly shapes built from primitives
// (tubes, boxes, lathed profiles, extruded side profiles, curved plates), each
// in its body's own coordinates (the body's rest position subtracted; x
// right, y up, z backward), textured into the default skins' layouts. The
// rider's body, first-person body and back plate are skinned to the nine
// bones of the rider skeleton and stand in its rest pose.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The ZQ text of a model for its data name without the "@": the six part
// models of every part-file prefix of the bike definitions
// ("vr125_frame.zq", "vr125_fork_upper.zq", ...) and the shared wheel and
// rider models ("front_wheel.zq", "rider_body.zq", ...). Empty for any other
// name.
std::string default_model_text(std::string_view name);

// The coarser versions of a model that the model cache picks by the eye
// distance: data names without the "@" ("vr125_frame_lod5.zq", the number
// the power of two of the distance in feet from which it is drawn) and
// their ZQ texts, nearest first. Empty for a name default_model_text does
// not know.
struct model_level {
    std::string name;
    std::string text;
};
std::vector<model_level> default_model_levels(std::string_view name);
