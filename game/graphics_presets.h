// Graphics presets: the twelve graphics settings set at once to one of four
// columns, the name of the column the settings match, and the effective
// render values the texture, model and terrain code reads, derived from the
// settings at start-up.
#pragma once

enum graphics_preset : int {
    preset_compatibility, preset_high_fps, preset_normal, preset_high_detail, graphics_preset_count,
};
inline constexpr int graphics_option_count = 12;

// Every graphics setting takes the value of the preset's column; the
// effective values are left for the next start.
void apply_graphics_preset(int preset);
// The last preset whose column all twelve settings equal, or -1 (custom).
int matching_graphics_preset();
// "Compatibility", "High FPS", "Normal", "High Detail".
const char* graphics_preset_name(int preset);

// Start-up, after "@config" and before the command line: the effective
// render values from the graphics settings.
void derive_render_settings();
// What the driver offers, set once the OpenGL capabilities are known.
extern int fbo_supported;
extern int shaders_supported;
// After the OpenGL context: the two facts above, then mipmaps and shader
// use from the settings and what the driver can do (init_shaders builds
// the shader programs and says whether they work).
void decide_driver_render_settings(int (*init_shaders)());
