// Lens flares.
#include "present/lens_flares.h"

#include "game/frame_loop.h"
#include "game/options.h"
#include "present/projection.h"
#include "track/lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// The light's own depth fraction for a fixed 0.25 to 5000 ft range.
constexpr float point_depth_factor = 0.00020001000666525215f;

// Visibility of one flare from the finished frame; stores its image.
float flare_visibility(flare& light, const float eye[3], const float m[9]) {
    // A directional light has no position, so its source serves directly as the direction and the
    // eye is not subtracted.
    float v[3];
    for (int k = 0; k < 3; ++k) v[k] = light.directional ? light.source[k] : light.source[k] - eye[k];
    float c[3];
    // The matrix goes from camera to world, so multiplying by its transpose, which inverts a
    // rotation, brings the vector into camera space, where the view looks along negative z.
    for (int j = 0; j < 3; ++j) c[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
    // In front of the eye and inside the view pyramid, edges included.
    if (!(c[2] < 0) || -view_half_width * c[2] < std::fabs(c[0]) || -view_half_height * c[2] < std::fabs(c[1])) return 0;
    const float x = -c[0] / c[2], y = -c[1] / c[2];
    light.screen_position[0] = x;
    light.screen_position[1] = y;
    // A light exactly on the right or top edge maps to window_width or window_height, one past the
    // last pixel; the range check drops it before any read.
    const int px = int(std::clamp((x + view_half_width) / (2 * view_half_width), 0.0f, 1.0f) * float(window_width));
    const int py = int(std::clamp((y + view_half_height) / (2 * view_half_height), 0.0f, 1.0f) * float(window_height));
    if (px < 0 || px >= window_width || py < 0 || py >= window_height) return 0;
    unsigned char colour[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, colour);
    // All three channels must reach 224, so the light's own bright image must already be in the
    // frame.
    if (colour[0] <= 223 || colour[1] <= 223 || colour[2] <= 223) return 0;
    float z = 1;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    const float n = lighting.near_plane, f = lighting.far_plane;
    // Turns the nonlinear depth value back into a distance: z = 0 gives n and z = 1 gives f.
    const float d = -f * n / ((f - n) * z - f);
    const float fraction = (d - n) / (f - n);
    // A point light 500.225 ft ahead needs a fraction of about 0.1; a directional one is hidden by
    // whatever stands in the first 40% of the depth range.
    const float needed = light.directional ? 0.4f : std::clamp((-c[2] - 0.25f) * point_depth_factor, 0.0f, 1.0f);
    if (!(fraction >= needed)) return 0;
    return flare_edge_fade(x, y, view_half_width, view_half_height);
}

void draw_flare_elements(const flare& light) {
    for (int k = 0; k < light.element_count; ++k) {
        glBindTexture(GL_TEXTURE_2D, light.element_texture[k]);
        float centre[2];
        flare_element_center(light, k, light.screen_position, centre);
        // The size is half the quad's side, in units of the view plane at distance 1.
        const float s = light.element_size[k], x = centre[0], y = centre[1];
        const float* rgb = light.element_color[k];
        glColor3f(light.visibility * rgb[0], light.visibility * rgb[1], light.visibility * rgb[2]);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex3f(x - s, y + s, -1);
        glTexCoord2f(0, 0);
        glVertex3f(x - s, y - s, -1);
        glTexCoord2f(1, 0);
        glVertex3f(x + s, y - s, -1);
        glTexCoord2f(1, 1);
        glVertex3f(x + s, y + s, -1);
        glEnd();
    }
}

}  // namespace

// With half extents 1 and 0.75 the band l is 0.0234, so x = 0.98828 lies halfway through it and
// gives 0.5.
float flare_edge_fade(float x, float y, float half_width, float half_height) {
    const float l = std::min(half_width, half_height) * 0.03125f;
    auto fade = [l](float p, float half) {
        if (p < -half + l) return std::clamp((p + half) / l, 0.0f, 1.0f);
        if (p > half - l) return std::clamp((half - p) / l, 0.0f, 1.0f);
        return 1.0f;
    };
    return std::min(fade(x, half_width), fade(y, half_height));
}

void draw_lens_flares(const float eye[3], const float matrix[9]) {
    if (flares.count == 0 || opt_lens_flares.current == 0) return;
    // Every visibility is read before the first glow is drawn; otherwise one flare's added light
    // could brighten the pixel that decides another.
    for (flare& light : flares) light.visibility = flare_visibility(light, eye, matrix);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (const flare& light : flares)
        if (light.visibility != 0) draw_flare_elements(light);
}
