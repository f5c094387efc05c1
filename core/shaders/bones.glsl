// Vertex transform of the model programs, skinning up to MAX_BONE bones:
// four bone weights in texture coordinate set 2, their bone numbers in set
// 3, the tangent in set 1. With no bones the vertex is taken as it is.
uniform int nbones;
uniform vec3 bone_c[MAX_BONE];
uniform vec3 bone_t[MAX_BONE];
uniform mat3 bone_r[MAX_BONE];

varying vec3 viewer;
varying vec3 normal;

vec3 skinned_position;
vec3 skinned_normal;
vec3 skinned_tangent;

void add_bone(float weight, float number) {
    // A number outside the palette reads its last bone, never past it.
    int b = int(clamp(number, 0.0, float(MAX_BONE - 1)));
    mat3 r = bone_r[b];
    skinned_position += (r * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]) * weight;
    skinned_normal += (r * gl_Normal) * weight;
    skinned_tangent += (r * gl_MultiTexCoord1.xyz) * weight;
}

vec3 rigid_transform() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    viewer = eye.xyz / eye.w;
    normal = normalize(gl_NormalMatrix * gl_Normal);
    gl_Position = ftransform();
    return normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);
}

vec3 skinned_transform() {
    skinned_position = vec3(0.0);
    skinned_normal = vec3(0.0);
    skinned_tangent = vec3(0.0);
    add_bone(gl_MultiTexCoord2.x, gl_MultiTexCoord3.x);
    add_bone(gl_MultiTexCoord2.y, gl_MultiTexCoord3.y);
    add_bone(gl_MultiTexCoord2.z, gl_MultiTexCoord3.z);
    add_bone(gl_MultiTexCoord2.w, gl_MultiTexCoord3.w);
    vec4 position = vec4(skinned_position, 1.0);
    viewer = (gl_ModelViewMatrix * position).xyz;
    normal = normalize(gl_NormalMatrix * skinned_normal);
    gl_Position = gl_ModelViewProjectionMatrix * position;
    return normalize(gl_NormalMatrix * skinned_tangent);
}

// Sets viewer, normal and the clip position; returns the eye-space tangent.
// RIGID builds the variant for models without bones: a renderer that runs
// both sides of a branch would otherwise pay for the skinning on every
// vertex.
vec3 transform_vertex() {
#ifndef RIGID
    if (nbones != 0) return skinned_transform();
#endif
    return rigid_transform();
}
