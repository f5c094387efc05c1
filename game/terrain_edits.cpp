// Terrain edits of the rut recorders: without a race server they take effect
// at once.
#include "track/erode_queue.h"

void send_terrain_edit(const unsigned char* bytes, int length) { queue_erode_packet(bytes, length); }
