// The vertex program of the normal-mapped lit models: skinned position,
// normal and tangent, and the texture coordinate.
#include "bones"
#include "lighting"

varying vec3 tangent;

void main() {
    tangent = transform_vertex();
    pass_texture_coords();
}
