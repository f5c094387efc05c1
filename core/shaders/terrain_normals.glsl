// "terrain_normals": composes a ground normal texel from a decal's normal
// (tex, turned to the screen direction of the texture's s axis) on the
// terrain's base normal (base at texture matrix 1's position), in the
// format that "terrain" reads.
[vertex]
varying vec2 tc;

void main() {
    vec4 p = gl_TextureMatrix[1] * gl_Vertex;
    tc = p.xy / p.w;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
[fragment]
#include "ground"

uniform sampler2D tex;
uniform sampler2D base;

varying vec2 tc;

void main() {
    float s = gl_TexCoord[0].s;
    vec2 axis = normalize(vec2(dFdx(s), -dFdy(s)));
    vec4 c = texture2D(tex, gl_TexCoord[0].st);
    vec3 n = vec3(c.r, c.b, c.g) * 2.0 - 1.0;
    n.x = -n.x;
    n.xz = vec2(n.x * axis.x + n.z * axis.y, n.z * axis.x - n.x * axis.y);

    vec4 b = texture2D(base, tc);
    vec3 r1 = unpack_ground_normal(b);
    vec3 r2 = normalize(cross(vec3(1.0, 0.0, 0.0), r1));
    vec3 r0 = normalize(cross(r1, r2));
    n = normalize(r0 * n.x + r1 * n.y + r2 * n.z);

    // Keep the normal off the horizon so y can be rebuilt from x and z.
    const float limit = 126.0 / 128.0;
    if (n.x * n.x + n.z * n.z > limit * limit) {
        n.y = 0.0;
        n = normalize(n) * limit;
    }
    gl_FragColor = vec4(n.x * 0.5 + 0.5, b.g, n.z * 0.5 + 0.5, c.a);
}
