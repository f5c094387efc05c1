// The preset table of the twelve graphics settings and the effective render
// values derived from them.
#include "game/graphics_presets.h"

#include "core/gl_extensions.h"
#include "core/globals.h"
#include "game/options.h"
#include "sim/globals.h"
#include "track/globals.h"
#include "track/track_directory.h"

#include <algorithm>
#include <iterator>

int fbo_supported = 0;
int shaders_supported = 0;

namespace {

// One graphics setting with its value in each preset: a slider's value or
// a choice's index.
struct graphics_option {
    menu_slider* slider;
    menu_choice* choice;
    float presets[graphics_preset_count];
};

// In the order of the advanced screen; columns Compatibility, High FPS,
// Normal, High Detail.
const graphics_option graphics_options[graphics_option_count] = {
    {&opt_ground_detail, nullptr, {70, 50, 70, 90}},
    {&opt_ground_texture_levels, nullptr, {9, 7, 9, 10}},
    {nullptr, &opt_ground_texture_resolution, {1, 1, 2, 3}},
    {nullptr, &opt_ground_mipmaps, {1, 1, 1, 1}},
    {nullptr, &opt_texture_compress, {0, 1, 1, 0}},
    {nullptr, &opt_render_method, {0, 2, 4, 4}},
    {nullptr, &opt_use_shader, {1, 0, 1, 1}},
    {&opt_model_detail, nullptr, {50, 25, 50, 75}},
    {&opt_model_texture_detail, nullptr, {9, 7, 9, 10}},
    {&opt_roost_density, nullptr, {1000, 0, 1000, 1000}},
    {nullptr, &opt_lens_flares, {1, 0, 1, 1}},
    {nullptr, &opt_reflections, {1, 0, 1, 1}},
};

const char* const preset_names[graphics_preset_count] = {"Compatibility", "High FPS", "Normal", "High Detail"};

bool matches(const graphics_option& o, int preset) {
    if (o.slider) return float(o.slider->value) == o.presets[preset];
    return o.choice->current == int(o.presets[preset]);
}

}  // namespace

void apply_graphics_preset(int preset) {
    if (preset < 0 || preset >= graphics_preset_count) return;
    for (const graphics_option& o : graphics_options) {
        if (o.slider)
            o.slider->value = o.presets[preset];
        else
            o.choice->current = int(o.presets[preset]);
    }
}

int matching_graphics_preset() {
    int found = -1;
    for (int p = 0; p < graphics_preset_count; ++p)
        if (std::all_of(std::begin(graphics_options), std::end(graphics_options),
                        [p](const graphics_option& o) { return matches(o, p); }))
            found = p;
    return found;
}

const char* graphics_preset_name(int preset) {
    return preset >= 0 && preset < graphics_preset_count ? preset_names[preset] : "Custom";
}

void derive_render_settings() {
    // A detail of 0 is taken as the coarsest detail of 1: the scale divides by it.
    terrain_detail_scale = 0.125f / std::max(float(opt_ground_detail.value), 1.0f);
    terrain_first_ring_level = int(std::clamp(10 - opt_ground_texture_levels.value, 0.0, 10.0));
    terrain_texture_size = 32 << std::clamp(opt_ground_texture_resolution.current, 0, 5);
    float s = float(std::clamp(100 - opt_model_detail.value, 0.0, 100.0) * 0.02);
    if (s > 1) s = s * s * s;
    model_lod_scale = s;
    model_lod_bias = float(50 - 50 * std::clamp((opt_model_detail.value - 10) * 0.05, 0.0, 1.0));
    texture_detail = int(std::clamp(10 - opt_model_texture_detail.value, 0.0, 10.0));
    texture_compress_mode = opt_texture_compress.current;
    roost_frequency = int(opt_roost_density.value);
    reflections_enabled = opt_reflections.current;
    opt_render_texture = opt_render_method.current;
}

void decide_driver_render_settings(int (*init_shaders)()) {
    fbo_supported = has_framebuffer_object;
    shaders_supported = has_fragment_shader && texture_units > 3;
    if (opt_ground_mipmaps.current == 0) ground_mipmaps_enabled = 0;
    shaders_active = opt_use_shader.current && shaders_supported ? init_shaders() : 0;
    // The terrain's shader methods are Shaders/Copy and Shaders/Direct.
    terrain_shaders_enabled = (opt_render_texture == 3 || opt_render_texture == 4) ? shaders_active : 0;
}
