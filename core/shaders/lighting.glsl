// Per-vertex terms of directional light 0 and the front material for the
// lit programs; scene_ambient is the share of the light model's ambient.
varying vec3 light;
varying vec4 diffuse;
varying vec4 ambient;

void set_lighting_terms(vec4 scene_ambient) {
    light = normalize(gl_LightSource[0].position.xyz);
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient + scene_ambient;
    ambient.a = min(ambient.a, 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
