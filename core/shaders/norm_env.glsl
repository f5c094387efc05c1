// "norm_env": the reflective pass of normal-mapped models.
[vertex]
#include "bones"

varying vec3 tangent;
varying vec4 color;

void main() {
    tangent = transform_vertex();
    color = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
[fragment]
#include "environment"
#include "normal_map"

void main() {
    gl_FragColor = environment_colour(mapped_normal());
}
