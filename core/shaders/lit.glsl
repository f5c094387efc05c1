// "lit": models lit by light 0, with the material's specular colour.
[vertex]
#include "bones"
#include "lighting"

void main() {
    transform_vertex();
    pass_texture_coords();
}
[fragment]
#include "shading"

varying vec3 normal;

void main() {
    vec3 specular = gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb;
    gl_FragColor = shade(normalize(normal), specular, gl_FrontMaterial.shininess, 1.0, gl_LightModel.ambient * gl_FrontMaterial.ambient);
}
