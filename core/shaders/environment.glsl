// The reflection of the view about normal n, turned by envmat, looked up in
// the environment texture (angle from straight up as the distance from the
// texture's centre) and tinted by the vertex colour. No fog.
uniform sampler2D tex;
uniform mat3 envmat;

varying vec3 viewer;
varying vec4 color;

vec4 environment_colour(vec3 n) {
    vec3 v = normalize(envmat * reflect(viewer, n));
    vec2 t = normalize(v.xz) * acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535;
    return texture2D(tex, t + 0.5) * color;
}
