// "terrain": the ground lit by light 0 through the composed ground normals
// (nmap) and the specular map (smap: red the strength, green the sharpness).
[vertex]
#include "lighting"

varying vec3 viewer;

void main() {
    pass_texture_coords();
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    viewer = eye.xyz / eye.w;
    gl_Position = ftransform();
}
[fragment]
#include "shading"
#include "ground"

uniform sampler2D nmap;
uniform sampler2D smap;

void main() {
    vec4 g = texture2D(nmap, gl_TexCoord[0].st);
    vec3 n = normalize(gl_NormalMatrix * unpack_ground_normal(g));
    vec4 s = texture2D(smap, gl_TexCoord[0].st);
    gl_FragColor = shade(n, s.r * gl_LightSource[0].specular.rgb, s.g * 128.0 + 0.125, g.g, vec4(0.0));
}
