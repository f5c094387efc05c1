// Skin lists: the alternative textures whose file names begin with a prefix,
// as data names with display labels. The four lists of the rider and bike
// give the choices of Riding Gear, Helmet, Bike Graphics and Wheel Graphics.
#pragma once

#include "core/memory.h"

// Entry 0 of names is null, the default texture, labelled "default"; then
// "@" + each data file L ending in ".png" (not "_norm.png" or "_spec.png")
// whose part after its last "/" begins with prefix, labelled by that part
// without the prefix and ".png". The texts are interned.
void list_texture_sets(dyn_array<const char*>& names, dyn_array<const char*>& labels, const char* prefix);

enum skin_list_index : int { skin_riding_gear, skin_helmet, skin_bike_graphics, skin_wheel_graphics, skin_list_count };
struct skin_list {
    dyn_array<const char*> names;
    dyn_array<const char*> labels;
};
extern skin_list skin_lists[skin_list_count];

// Lists the four skins ("rider_body-", "rider_head-", the chosen bike's
// graphics prefix, "wheels-") and makes them the four options' choices.
void list_rider_skins();
// The chosen bike's graphics sets become the choices of Bike Graphics, the
// first one chosen.
void list_bike_graphics_skins();
// The data name of the option's chosen skin; null for the default or a
// choice outside its list.
const char* chosen_skin_name(int list);
void free_skin_lists();
