// "norm_spec_lit": normal-mapped models whose specular colour and sharpness
// come from the specular map smap.
[vertex]
#include "normal_mapped_vertex"
[fragment]
#include "shading"
#include "normal_map"

uniform sampler2D smap;

void main() {
    vec4 s = texture2D(smap, gl_TexCoord[0].st);
    // The map's top exponent defers to the material.
    float exponent = s.a * 128.0 + 0.125;
    if (exponent >= 127.875) exponent = gl_FrontMaterial.shininess;
    gl_FragColor = shade(mapped_normal(), s.rgb * gl_LightSource[0].specular.rgb, exponent, 1.0, gl_LightModel.ambient * gl_FrontMaterial.ambient);
}
