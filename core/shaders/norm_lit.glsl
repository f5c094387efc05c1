// "norm_lit": models lit by light 0 through a normal map.
[vertex]
#include "bones"
#include "lighting"

varying vec3 tangent;

void main() {
    tangent = transform_vertex();
    set_lighting_terms(gl_LightModel.ambient * gl_FrontMaterial.ambient);
}
[fragment]
#include "shading"
#include "normal_map"

void main() {
    vec3 specular = gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb;
    gl_FragColor = shade(mapped_normal(), specular, gl_FrontMaterial.shininess, 1.0);
}
