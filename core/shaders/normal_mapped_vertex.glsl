// The vertex program of the normal-mapped lit models: skinned position,
// normal and tangent, and the lighting terms.
#include "bones"
#include "lighting"

varying vec3 tangent;

void main() {
    tangent = transform_vertex();
    set_lighting_terms(gl_LightModel.ambient * gl_FrontMaterial.ambient);
}
