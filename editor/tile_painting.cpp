// Tile painting, least form.
#include "editor/tile_painting.h"

void paint_tiles(float, float, float, float, float) {}
