// "norm_lit": models lit by light 0 through a normal map.
[vertex]
#include "normal_mapped_vertex"
[fragment]
#include "shading"
#include "normal_map"

void main() {
    vec3 specular = gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb;
    gl_FragColor = shade(mapped_normal(), specular, gl_FrontMaterial.shininess, 1.0, gl_LightModel.ambient * gl_FrontMaterial.ambient);
}
