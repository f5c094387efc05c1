// Ground textures and the sky, drawn from layered value noise. Only
// +, -, *, / and floor go into the pixels, so they are the same everywhere.
#include "tools/ground_images.h"

#include <algorithm>
#include <cmath>

namespace {

double lattice_noise_2(double x, double z, uint32_t seed, int period_x, int period_z);

uint32_t lattice_hash(int32_t x, int32_t z, uint32_t seed) {
    uint32_t h = seed * 0x9e3779b9u ^ uint32_t(x) * 0x85ebca6bu ^ uint32_t(z) * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Noise that repeats every size pixels: octaves of cells that divide it.
double tiled_noise(double x, double y, uint32_t seed, int size, int largest_cell, int octaves, double falloff = 0.5) {
    double sum = 0, amplitude = 1, total = 0;
    int cell = largest_cell;
    for (int o = 0; o < octaves && cell >= 1; ++o, cell /= 2) {
        sum += amplitude * lattice_noise(x / cell, y / cell, seed + uint32_t(o) * 101u, size / cell);
        total += amplitude;
        amplitude *= falloff;
    }
    return sum / total;
}

unsigned char channel(double v) { return static_cast<unsigned char>(std::min(255.0, std::max(0.0, v) + 0.5)); }

struct rgb {
    double r, g, b;
};

rgb mix(rgb a, rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
rgb scale(rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

rgb ground_texel(int type, int x, int y) {
    constexpr int n = ground_texture_size;
    const double broad = tiled_noise(x, y, 11 + type, n, 64, 4);
    const double fine = tiled_noise(x, y, 23 + type, n, 4, 2);
    switch (type) {
        case 0: {  // loam: brown, clods and darker crumbs
            rgb c = scale({112, 84, 58}, 1 + 0.16 * broad + 0.12 * fine);
            const double clods = tiled_noise(x, y, 31, n, 8, 2);
            if (clods > 0.45) c = scale(c, 0.78);
            if (fine > 0.7) c = mix(c, {150, 122, 92}, 0.6);
            return c;
        }
        case 1: {  // hard-pack: pale, smooth, with fine cracks
            rgb c = scale({170, 144, 110}, 1 + 0.08 * broad + 0.05 * fine);
            const double cracks = std::fabs(tiled_noise(x, y, 41, n, 32, 3));
            if (cracks < 0.022) c = scale(c, 0.82);
            return c;
        }
        case 2: {  // grass: green with blade streaks
            const double blades = lattice_noise_2(x / 2.0, y / 8.0, 53, n / 2, n / 8);  // tall thin cells
            rgb c = scale({62, 110, 42}, 1 + 0.18 * broad + 0.16 * blades);
            if (fine > 0.6) c = mix(c, {120, 150, 60}, 0.4);
            return c;
        }
        case 3: {  // mud: dark, wet, with glossy puddles
            rgb c = scale({72, 54, 38}, 1 + 0.14 * broad + 0.08 * fine);
            const double wet = tiled_noise(x, y, 67, n, 32, 3);
            if (wet > 0.3) c = mix(c, {96, 88, 82}, std::min(1.0, (wet - 0.3) * 3) * 0.6);
            return c;
        }
        default: {  // sand: pale with wind ripples
            const double warp = tiled_noise(x, y, 79, n, 32, 2) * 6;
            const double phase = (y + warp) / 8.0;
            const double tri = std::fabs(phase - std::floor(phase) - 0.5) * 2;  // 0..1 triangle wave
            return scale({208, 186, 140}, 1 + 0.06 * broad + 0.05 * fine + 0.07 * (tri - 0.5));
        }
    }
}

rgb sky_colour(double height) {  // 0 at the horizon, 1 at the zenith
    const rgb horizon{196, 214, 232}, zenith{72, 122, 196};
    return mix(horizon, zenith, std::sqrt(std::clamp(height, 0.0, 1.0)));
}

rgb with_clouds(rgb sky, double density) { return mix(sky, {246, 246, 250}, std::clamp(density, 0.0, 1.0)); }

// Value noise whose lattice repeats every period_x cells across and
// period_z cells down (0: never).
double lattice_noise_2(double x, double z, uint32_t seed, int period_x, int period_z) {
    const double fx = std::floor(x), fz = std::floor(z);
    const int32_t ix = int32_t(fx), iz = int32_t(fz);
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(x - fx), v = fade(z - fz);
    auto wrap = [](int32_t i, int period) { return period > 0 ? ((i % period) + period) % period : i; };
    auto corner = [&](int dx, int dz) {
        return lattice_hash(wrap(ix + dx, period_x), wrap(iz + dz, period_z), seed) * (2.0 / 4294967295.0) - 1.0;
    };
    const double a = corner(0, 0) + u * (corner(1, 0) - corner(0, 0));
    const double b = corner(0, 1) + u * (corner(1, 1) - corner(0, 1));
    return a + v * (b - a);
}

}  // namespace

double lattice_noise(double x, double z, uint32_t seed, int period) { return lattice_noise_2(x, z, seed, period, period); }

std::vector<unsigned char> ground_texture_pixels(int type) {
    constexpr int n = ground_texture_size;
    std::vector<unsigned char> pixels(size_t(n) * n * 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const rgb c = ground_texel(type, x, y);
            unsigned char* p = &pixels[(size_t(y) * n + x) * 3];
            p[0] = channel(c.r), p[1] = channel(c.g), p[2] = channel(c.b);
        }
    }
    return pixels;
}

std::vector<unsigned char> blended_texture_pixels(const std::vector<unsigned char>& first,
                                                  const std::vector<unsigned char>& second, int mask) {
    constexpr int n = ground_texture_size;
    // A tile shows the middle seven eighths of its texture: the blend's
    // corners are those of that part, and its ragged edge, drawn from noise
    // that repeats from one side of that part to the other, meets the edge
    // of the next blend wherever the two share a pair of corners.
    constexpr double margin = n / 16.0, shown = n - 2 * margin;
    auto corner = [&](int bit) { return mask & bit ? 1.0 : 0.0; };
    std::vector<unsigned char> pixels(first.size());
    for (int y = 0; y < n; ++y) {
        const double t = std::clamp((y + 0.5 - margin) / shown, 0.0, 1.0);
        for (int x = 0; x < n; ++x) {
            const double s = std::clamp((x + 0.5 - margin) / shown, 0.0, 1.0);
            const double top = corner(8) + (corner(4) - corner(8)) * s;
            const double bottom = corner(2) + (corner(1) - corner(2)) * s;
            const double w = top + (bottom - top) * t + 0.27 * lattice_noise(s * 3, t * 3, 151, 3) +
                             0.1 * lattice_noise(s * 8, t * 8, 152, 8);
            const double a = std::clamp((w - 0.42) / 0.16, 0.0, 1.0);
            const double blend = a * a * (3 - 2 * a);
            // The seam between the two grounds is a little darker.
            const double shade = 1 - 0.18 * blend * (1 - blend) * 4;
            const size_t i = (size_t(y) * n + x) * 3;
            for (int k = 0; k < 3; ++k)
                pixels[i + k] = channel((first[i + k] + (second[i + k] - first[i + k]) * blend) * shade);
        }
    }
    return pixels;
}

std::string encode_ppm(int width, int height, const std::vector<unsigned char>& rgb) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    return out;
}

std::vector<sky_image> default_sky_images() {
    constexpr int n = 256;
    const char* names[] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm"};
    std::vector<sky_image> images;
    // A side of the box spans from 45 degrees below the horizon to 45 above
    // it, so the horizon runs through its middle row. Above it the sky, by
    // the sine of the elevation so the sides meet the top without a seam;
    // below it, and in a low ridge of far hills just above it, hazy land,
    // seen where the eye stands above the hills that close the field. The
    // four sides share one band of clouds and one ridge that run on round
    // the horizon.
    for (int face = 0; face < 4; ++face) {
        std::vector<unsigned char> pixels(size_t(n) * n * 3);
        for (int y = 0; y < n; ++y) {
            const double up = 1.0 - 2.0 * (y + 0.5) / n;  // the face's own height, -1..1
            for (int x = 0; x < n; ++x) {
                const double across = 2.0 * (x + 0.5) / n - 1.0;
                const double sine = up / std::sqrt(across * across + up * up + 1);
                const double u = face * n + x;
                const double ridge = 0.012 + 0.022 * (0.5 + 0.5 * tiled_noise(u, 0, 89, 4 * n, 128, 4));
                rgb c;
                if (sine < ridge) {
                    // Far land: darker and greener below, paler into the haze.
                    const double depth = std::clamp((ridge - sine) / 0.5, 0.0, 1.0);
                    const double patches = tiled_noise(u, y * 3.0, 131, 4 * n, 16, 3);
                    const rgb near_land = mix({70, 96, 52}, {96, 104, 62}, 0.5 + 0.5 * patches);
                    c = mix(mix({150, 168, 170}, {112, 132, 108}, std::sqrt(std::min(1.0, depth * 12))), near_land,
                            std::sqrt(depth));
                } else {
                    const double cloud = tiled_noise(u, y * 2.0, 97, 4 * n, 64, 5);
                    // Clouds thin out toward the horizon and toward the top
                    // edge, where the side meets the clear middle overhead.
                    const double density = (cloud - 0.05) * 2.2 * std::clamp(sine * 5, 0.0, 1.0) *
                                           std::clamp((1 - up) * 3, 0.0, 1.0);
                    c = with_clouds(sky_colour(sine), density);
                }
                unsigned char* p = &pixels[(size_t(y) * n + x) * 3];
                p[0] = channel(c.r), p[1] = channel(c.g), p[2] = channel(c.b);
            }
        }
        images.push_back({names[face], encode_ppm(n, n, pixels)});
    }
    {
        std::vector<unsigned char> pixels(size_t(n) * n * 3);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const double cloud = tiled_noise(x, y, 113, n, 64, 5);
                const double dx = (x + 0.5) / n - 0.5, dy = (y + 0.5) / n - 0.5;
                const double sine = 1 / std::sqrt(4 * dx * dx + 4 * dy * dy + 1);
                const double edge = std::clamp((0.5 - std::max(std::fabs(dx), std::fabs(dy))) * 5, 0.0, 1.0);
                const rgb c = with_clouds(sky_colour(sine), (cloud - 0.1) * 2.0 * edge);
                unsigned char* p = &pixels[(size_t(y) * n + x) * 3];
                p[0] = channel(c.r), p[1] = channel(c.g), p[2] = channel(c.b);
            }
        }
        images.push_back({"sky-u.ppm", encode_ppm(n, n, pixels)});
    }
    {
        // A sphere map: the sky overhead at the centre, the horizon toward
        // the rim, and the ground's browns and greens in the outer ring.
        constexpr int e = 128;
        std::vector<unsigned char> pixels(size_t(e) * e * 3);
        for (int y = 0; y < e; ++y) {
            for (int x = 0; x < e; ++x) {
                const double dx = (x + 0.5) / e * 2 - 1, dy = (y + 0.5) / e * 2 - 1;
                const double r = std::sqrt(dx * dx + dy * dy);
                const rgb c = r < 0.72 ? sky_colour(1 - r / 0.72) : mix({120, 118, 84}, {84, 96, 60}, std::min(1.0, (r - 0.72) / 0.28));
                unsigned char* p = &pixels[(size_t(y) * e + x) * 3];
                p[0] = channel(c.r), p[1] = channel(c.g), p[2] = channel(c.b);
            }
        }
        images.push_back({"sky-env.ppm", encode_ppm(e, e, pixels)});
    }
    return images;
}
