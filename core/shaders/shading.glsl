// Lighting of a fragment with shading normal n: ambient and diffuse times
// the tex texel, a specular highlight, then exponential fog. scale weighs
// the diffuse and specular terms.
uniform sampler2D tex;

varying vec3 viewer;
varying vec3 light;
varying vec4 diffuse;
varying vec4 ambient;

vec4 shade(vec3 n, vec3 specular, float exponent, float scale) {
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
