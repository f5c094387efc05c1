// The shading normal from the tangent-space normal map nmap at texture
// coordinate 0.
uniform sampler2D nmap;

varying vec3 normal;
varying vec3 tangent;

vec3 mapped_normal() {
    vec3 n = normalize(normal);
    vec3 t = normalize(tangent - n * dot(n, tangent));
    vec3 b = cross(n, t);
    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;
    return normalize(t * m.x + b * m.y + n * m.z);
}
