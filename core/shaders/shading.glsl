// Lighting of a fragment with shading normal n by directional light 0 and
// the front material: ambient and diffuse times the tex texel, a specular
// highlight, then exponential fog. scale weighs the diffuse and specular
// terms; scene_ambient is the share of the light model's ambient.
uniform sampler2D tex;

varying vec3 viewer;

vec4 shade(vec3 n, vec3 specular, float exponent, float scale, vec4 scene_ambient) {
    vec3 light = normalize(gl_LightSource[0].position.xyz);
    vec4 diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    vec4 ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient + scene_ambient;
    ambient.a = min(ambient.a, 1.0);
    float ndl = dot(n, light);
    float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);
    if (ndl < 0.0) {
        ndl = 0.0;
        rdl = 0.0;
    }
    vec4 colour = vec4(ambient.rgb + diffuse.rgb * ndl * scale, ambient.a);
    colour *= texture2D(tex, gl_TexCoord[0].st);
    colour.rgb += specular * pow(rdl, exponent) * scale;
    float z = gl_FragCoord.z / gl_FragCoord.w;
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
    colour.rgb = mix(gl_Fog.color.rgb, colour.rgb, f);
    return colour;
}
