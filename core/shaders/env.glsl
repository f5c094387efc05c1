// "env": the reflective second pass of models, an environment lookup.
[vertex]
#include "bones"

varying vec4 color;

void main() {
    transform_vertex();
    color = gl_Color;
}
[fragment]
#include "environment"

varying vec3 normal;

void main() {
    gl_FragColor = environment_colour(normalize(normal));
}
