// Ground normal texels: x in red, z in blue, y rebuilt from the two; green
// carries a shading value instead.
vec3 unpack_ground_normal(vec4 texel) {
    vec3 n = texel.rgb * 2.0 - 1.0;
    n.y = sqrt(max(1.0 - n.z * n.z - n.x * n.x, 0.0));
    return n;
}
