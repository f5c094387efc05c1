// Painting the default skins: flat colours, simple shapes with smoothed
// edges and a fixed-seed grain, so every skin comes out the same on every
// run. The bike skins take their colours from the brand letters of the
// part-file prefix and their graphics from its model-year suffix.
#include "tools/bike_skins.h"

#include "sim/bike_info.h"
#include "tools/png_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// Channels are ints on the 0 to 255 scale, so intermediate sums such as a base colour plus grain
// may leave that range. canvas::blend clamps them when it stores a texel.
struct rgb {
    int r, g, b;
};

// Linear blend, a at t = 0 and b at t = 1, rounded per channel: 150 to 96 at t = 0.5 gives 123.
// Nothing is clamped here, so t should stay within 0 to 1.
rgb mix(rgb a, rgb b, float t) {
    return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)), static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
            static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

// The clamp matters for factors above 1: a channel of 244 times 1.06 would be 259 and is held at
// 255.
rgb scaled(rgb c, float f) {
    return {std::clamp(static_cast<int>(std::lround(c.r * f)), 0, 255),
            std::clamp(static_cast<int>(std::lround(c.g * f)), 0, 255),
            std::clamp(static_cast<int>(std::lround(c.b * f)), 0, 255)};
}

// A fixed integer hash: the grain of every surface.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    // All arithmetic is unsigned, so overflow wraps in a defined way and the same texel and seed
    // give the same value on every run. Changing a constant or a shift changes the grain of every
    // skin.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Takes the low 16 bits of the hash and maps 0..65535 onto -0.5..0.5. Negative coordinates would
// simply wrap in the cast to unsigned.
float grain(int x, int y, uint32_t seed) {
    return static_cast<float>(hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) & 0xffffu) / 65535.0f - 0.5f;
}

// The drawing surface that the painters share. Every write goes through blend, which checks bounds
// and clamps, while at reads without any check. Later shapes cover earlier ones, so the order of
// the calls is the layering.
struct canvas {
    int width, height;
    std::vector<unsigned char> texels;  // RGB, rows top to bottom

    canvas(int w, int h, rgb fill) : width(w), height(h), texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
        // The vector starts zeroed; blending at alpha 1 replaces each texel outright, so the fill
        // colour gets the same clamping as all other paint.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) blend(x, y, fill, 1.0f);
    }

    // Moves the stored texel towards c by alpha, so 100 blended with 200 at 0.25 becomes 125.
    // Coordinates outside the canvas and alphas of 0 or less do nothing, and alphas above 1 count
    // as 1, so shapes may overhang the edge.
    void blend(int x, int y, rgb c, float alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f) return;
        unsigned char* t = &texels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        const int in[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k) {
            float v = t[k] + (std::clamp(in[k], 0, 255) - t[k]) * std::min(alpha, 1.0f);
            t[k] = static_cast<unsigned char>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
        }
    }

    // No bounds check, unlike blend: callers that read back, such as add_grain and shade_across,
    // must pass rectangles that lie wholly on the canvas.
    rgb at(int x, int y) const {
        const unsigned char* t = &texels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        return {t[0], t[1], t[2]};
    }
};

void fill(canvas& c, texel_rect r, rgb colour) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) c.blend(x, y, colour, 1.0f);
}

// Paints where inside(x, y) holds, in texel coordinates, with 4 samples per
// texel for a smooth edge; only inside the clip rectangle and the shape's
// bounds (x0, y0, x1, y1).
void paint(canvas& c, texel_rect clip, std::array<float, 4> bounds, rgb colour, float alpha,
           const std::function<bool(float, float)>& inside) {
    // The sample points sit at the centres of the texel's four quarters. With three of them inside
    // and alpha 1, the texel is blended at 0.75.
    static constexpr float offsets[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    // Bounds are widened to whole texels, floor for the low side and ceil for the high side, so
    // partly covered edge texels are still sampled. Clipping then keeps a shape from spilling into
    // a neighbouring area of the skin; an empty overlap just leaves the loops without work.
    const int x0 = std::max(clip.x, static_cast<int>(std::floor(bounds[0]))), x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(bounds[2])));
    const int y0 = std::max(clip.y, static_cast<int>(std::floor(bounds[1]))), y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(bounds[3])));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            for (const auto& o : offsets) hits += inside(x + o[0], y + o[1]) ? 1 : 0;
            if (hits) c.blend(x, y, colour, alpha * hits / 4.0f);
        }
}

struct point {
    float x, y;
};

// Even-odd test: counts the edges crossed by a ray running from the point towards larger x, and an
// odd count means inside. The winding direction of the points doesn't matter, and j trails i so
// that the last point closes the outline.
bool inside_polygon(const std::vector<point>& p, float x, float y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        // The first condition holds only if the edge spans y, so horizontal edges are skipped and
        // the division can't be by zero. Comparing with a strict > on both ends counts a shared
        // vertex once, not twice.
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) in = !in;
    }
    return in;
}

// Needs at least one point, since the bounds start from p[0]. Points may lie outside clip; only
// the overlapping part is painted.
void polygon(canvas& c, texel_rect clip, rgb colour, float alpha, const std::vector<point>& p) {
    std::array<float, 4> bounds{p[0].x, p[0].y, p[0].x, p[0].y};
    for (point q : p) bounds = {std::min(bounds[0], q.x), std::min(bounds[1], q.y), std::max(bounds[2], q.x), std::max(bounds[3], q.y)};
    paint(c, clip, bounds, colour, alpha, [&](float x, float y) { return inside_polygon(p, x, y); });
}

void ellipse(canvas& c, texel_rect clip, rgb colour, float cx, float cy, float rx, float ry) {
    paint(c, clip, {cx - rx, cy - ry, cx + rx, cy + ry}, colour, 1.0f, [&](float x, float y) {
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    });
}

// Paints the band between radii r0 and r1, leaving whatever was painted inside r0 untouched.
void ring(canvas& c, texel_rect clip, rgb colour, float cx, float cy, float r0, float r1) {
    paint(c, clip, {cx - r1, cy - r1, cx + r1, cy + r1}, colour, 1.0f, [&](float x, float y) {
        float d = std::hypot(x - cx, y - cy);
        return d >= r0 && d <= r1;
    });
}

void rounded_rect(canvas& c, texel_rect clip, rgb colour, float x0, float y0, float x1, float y1, float radius) {
    paint(c, clip, {x0, y0, x1, y1}, colour, 1.0f, [&](float x, float y) {
        // dx and dy measure how far the point lies beyond the rectangle shrunk by radius on each
        // side, and are 0 within it. For x0 = y0 = 0 and radius 4, the point (1, 1) gives 3 and 3;
        // 9 + 9 = 18 exceeds 16, so the corner is cut. The point (1, 10) of a 20 by 20 rectangle
        // gives 3 and 0 and is kept.
        float dx = std::max({x0 + radius - x, 0.0f, x - (x1 - radius)});
        float dy = std::max({y0 + radius - y, 0.0f, y - (y1 - radius)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= radius * radius;
    });
}

// Brightness grain over a rectangle, amplitude in colour steps.
void add_grain(canvas& c, texel_rect r, float amplitude, uint32_t seed) {
    // Reads back what is already painted, so it belongs after the shapes it should roughen. The
    // same offset goes to all three channels, which varies brightness rather than hue.
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            rgb t = c.at(x, y);
            // grain gives -0.5..0.5, so the offset runs from -amplitude to +amplitude, rounded to
            // whole steps.
            int d = static_cast<int>(std::lround(grain(x, y, seed) * 2.0f * amplitude));
            c.blend(x, y, {t.r + d, t.g + d, t.b + d}, 1.0f);
        }
}

void fill_grained(canvas& c, texel_rect r, rgb colour, float amplitude, uint32_t seed) {
    fill(c, r, colour);
    add_grain(c, r, amplitude, seed);
}

// Shading across a rectangle from left to right, as on a tube lit from one
// side; f runs from lo at the edges to 1 in the middle.
void shade_across(canvas& c, texel_rect r, float lo) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            // Samples the sine at texel centres. With a width of 32 and lo = 0.75, the first
            // column has s = 0.049 and a factor of about 0.76, while the middle columns come to
            // almost 1. The result multiplies the existing texels, so the base colour must be
            // filled first.
            float s = std::sin(3.14159265f * (x - r.x + 0.5f) / r.w);
            c.blend(x, y, scaled(c.at(x, y), lo + (1.0f - lo) * s), 1.0f);
        }
}

// Rows are counted from the top of r, so the pattern begins with a band wherever the rectangle
// sits: period 4 and thickness 2 paint rows 0, 1, 4, 5 and so on. period must not be 0.
void horizontal_bands(canvas& c, texel_rect r, int period, int thickness, rgb colour) {
    for (int y = r.y; y < r.y + r.h; ++y)
        if ((y - r.y) % period < thickness)
            for (int x = r.x; x < r.x + r.w; ++x) c.blend(x, y, colour, 1.0f);
}

void vertical_bands(canvas& c, texel_rect r, int period, int thickness, rgb colour) {
    for (int x = r.x; x < r.x + r.w; ++x)
        if ((x - r.x) % period < thickness)
            for (int y = r.y; y < r.y + r.h; ++y) c.blend(x, y, colour, 1.0f);
}

std::string to_png(const canvas& c, std::string_view text = {}) {
    return encode_png(c.width, c.height, 3, c.texels, text);
}

// ---- Bike skins ----

struct brand_colours {
    // The two-character key that brand_of compares. The rgb members use 0 to 255, but the plate
    // colours are fractions from 0 to 1, the form in which plate_tags writes them.
    const char* letters;
    rgb primary, secondary, accent;
    rgb frame, fork_outer, spring, engine_cover;
    float plate_background[3], plate_foreground[3];
};

constexpr rgb white{238, 238, 234};
constexpr rgb black{28, 28, 31};
constexpr rgb aluminium{178, 180, 184};

// The position of the last entry matters: brand_of falls back to index 5. The addresses of the
// entries also serve as cache keys in bike_skin.
const brand_colours brands[] = {
    {"tr", {22, 122, 134}, white, {246, 186, 36}, {58, 60, 66}, {52, 54, 60}, {246, 186, 36}, {60, 62, 66},
     {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
    {"hx", white, {32, 72, 168}, {232, 198, 44}, {36, 76, 164}, {196, 156, 62}, {232, 198, 44}, {150, 152, 150},
     {1.0f, 1.0f, 1.0f}, {0.12f, 0.25f, 0.65f}},
    {"nc", {116, 40, 148}, black, white, {168, 170, 176}, {30, 30, 34}, {116, 40, 148}, {90, 90, 96},
     {0.92f, 0.92f, 0.92f}, {0.1f, 0.1f, 0.1f}},
    {"lx", {136, 198, 44}, black, white, {34, 108, 60}, {40, 42, 46}, {136, 198, 44}, {70, 72, 70},
     {0.9f, 0.97f, 0.8f}, {0.05f, 0.25f, 0.1f}},
    {"sp", {244, 204, 32}, {30, 50, 128}, {214, 44, 40}, {150, 154, 160}, {30, 50, 128}, {214, 44, 40}, {140, 140, 134},
     {1.0f, 0.85f, 0.1f}, {0.0f, 0.0f, 0.0f}},
    {"vr", {198, 30, 40}, white, black, {176, 178, 184}, {186, 150, 60}, {198, 30, 40}, {160, 160, 156},
     {1.0f, 1.0f, 1.0f}, {0.8f, 0.1f, 0.1f}},
};

// The special edition: black plastics with gold.
const brand_colours special_edition = {"se", {26, 26, 30}, {206, 166, 64}, white, {206, 166, 64}, {206, 166, 64},
                                       {206, 166, 64}, {40, 40, 44}, {0.81f, 0.65f, 0.25f}, {0.0f, 0.0f, 0.0f}};

// The brand is the first two letters after any leading digits; the graphics
// follow the model year after a "v": none (older), up to 2014, or later.
const brand_colours& brand_of(std::string_view prefix) {
    size_t i = prefix.find_first_not_of("0123456789");
    // A name such as "250sp" skips the digits and yields "sp". A prefix that is empty or all
    // digits yields empty letters, which match no entry and reach the fallback.
    std::string_view letters = i == std::string_view::npos ? std::string_view() : prefix.substr(i, 2);
    for (const brand_colours& b : brands)
        if (letters == b.letters) return b;
    return brands[5];
}

int era_of(std::string_view prefix) {
    size_t v = prefix.rfind('v');
    // A year counts only if the last "v" is followed by exactly four characters up to the end: in
    // "nc250v2014" the v is at 5 and 5 + 5 equals the length of 10.
    if (v == std::string_view::npos || v + 5 != prefix.size()) return 0;
    int year = 0;
    for (char ch : prefix.substr(v + 1)) {
        // The length test alone isn't enough: "vr125" also has four characters after its v, but
        // "r125" isn't a number, so the prefix counts as having no year.
        if (ch < '0' || ch > '9') return 0;
        year = year * 10 + (ch - '0');
    }
    return year <= 2014 ? 1 : 2;
}

// Texel position of a side-view point of the frame body.
point side_texel(float z, float y) {
    const texel_rect g = bike_side_graphics;
    // z runs along the columns and y is flipped, because texture rows count downwards while y
    // points up. The result isn't rounded or limited to the rectangle; points outside the view are
    // cut off by the clip in paint.
    return {g.x + (z - side_view_z0) / (side_view_z1 - side_view_z0) * g.w,
            g.y + (side_view_y1 - y) / (side_view_y1 - side_view_y0) * g.h};
}

// Each point of the list holds z in its x member and height in its y member, matching the argument
// order of side_texel.
std::vector<point> side_shape(std::initializer_list<point> zy) {
    std::vector<point> texels;
    for (point p : zy) texels.push_back(side_texel(p.x, p.y));
    return texels;
}

// Layers from the bottom up: base colour, vertical fade, the graphics of the era, emblem, fender
// line, then grain. The grain goes last so that it covers the graphics as well as the base.
void paint_side_graphics(canvas& c, const brand_colours& b, int era) {
    const texel_rect g = bike_side_graphics;
    fill(c, g, b.primary);
    // Lighter towards the top, as sun-faded plastic reads from a distance.
    for (int y = g.y; y < g.y + g.h; ++y)
        for (int x = g.x; x < g.x + g.w; ++x)
            c.blend(x, y, scaled(c.at(x, y), 1.06f - 0.12f * (y - g.y) / g.h), 1.0f);

    // era comes from era_of: 0 gives two straight stripes, 1 a pair of bent stripes, and anything
    // else a set of separate angular shapes. Within a branch, later polygons cover earlier ones.
    if (era == 0) {
        polygon(c, g, b.secondary, 1.0f, side_shape({{-1.6f, 0.52f}, {3.0f, 0.86f}, {3.0f, 0.76f}, {-1.6f, 0.42f}}));
        polygon(c, g, b.accent, 1.0f, side_shape({{-1.6f, 0.60f}, {3.0f, 0.94f}, {3.0f, 0.90f}, {-1.6f, 0.56f}}));
    } else if (era == 1) {
        polygon(c, g, b.secondary, 1.0f,
                side_shape({{-1.45f, 0.30f}, {-0.45f, 0.50f}, {1.2f, 0.84f}, {3.0f, 1.08f}, {3.0f, 0.94f}, {1.2f, 0.70f},
                            {-0.45f, 0.34f}, {-1.45f, 0.12f}}));
        polygon(c, g, b.accent, 1.0f,
                side_shape({{-1.45f, 0.36f}, {-0.45f, 0.56f}, {1.2f, 0.90f}, {3.0f, 1.14f}, {3.0f, 1.10f}, {1.2f, 0.86f},
                            {-0.45f, 0.52f}, {-1.45f, 0.32f}}));
    } else {
        polygon(c, g, b.secondary, 1.0f, side_shape({{-1.4f, 0.15f}, {-0.3f, 0.30f}, {-0.6f, 0.62f}}));
        polygon(c, g, b.secondary, 1.0f, side_shape({{-0.2f, 0.35f}, {1.6f, 0.80f}, {0.6f, 0.86f}}));
        polygon(c, g, b.accent, 1.0f, side_shape({{-1.2f, 0.70f}, {-0.2f, 0.62f}, {-0.9f, 0.95f}}));
        polygon(c, g, b.secondary, 1.0f, side_shape({{1.5f, 0.92f}, {3.0f, 0.98f}, {3.0f, 1.10f}, {2.2f, 1.02f}}));
        polygon(c, g, b.accent, 1.0f, side_shape({{1.9f, 0.90f}, {3.0f, 0.88f}, {3.0f, 0.94f}}));
    }
    // An emblem on each radiator shroud: a rounded block with slanted bars.
    point lo = side_texel(-1.15f, 0.86f), hi = side_texel(-0.55f, 0.60f);
    rounded_rect(c, g, b.accent, lo.x, lo.y, hi.x, hi.y, 4.0f);
    for (int k = 0; k < 3; ++k) {
        // The bars start 6, 15 and 24 texels from the block's left edge. Each is 5 wide and leans
        // 4 to the right at the top. They are clipped to the whole side area, not to the block, so
        // resizing the block means adjusting these offsets too.
        float x0 = lo.x + 6.0f + k * 9.0f;
        polygon(c, g, b.secondary, 1.0f,
                {{x0 + 4.0f, lo.y + 3.0f}, {x0 + 9.0f, lo.y + 3.0f}, {x0 + 5.0f, hi.y - 3.0f}, {x0, hi.y - 3.0f}});
    }
    // A dark edge line along the bottom of the rear fender.
    polygon(c, g, b.secondary, 1.0f, side_shape({{1.3f, 0.84f}, {3.0f, 1.00f}, {3.0f, 0.96f}, {1.3f, 0.80f}}));
    add_grain(c, g, 3.0f, 11);
}

void paint_bike_swatch(canvas& c, bike_swatch s, const brand_colours& b) {
    const texel_rect r = bike_swatch_rect(s);
    // Gives every swatch its own grain pattern, and the offset of 100 keeps the seeds apart from
    // the 11 used for the side graphics.
    const uint32_t seed = static_cast<uint32_t>(s) + 100;
    switch (s) {
    case bike_swatch::frame:
        fill_grained(c, r, b.frame, 4.0f, seed);
        break;
    case bike_swatch::engine:
        fill_grained(c, r, {74, 76, 80}, 8.0f, seed);
        break;
    case bike_swatch::cylinder:
        fill(c, r, {120, 122, 126});
        horizontal_bands(c, r, 4, 2, {56, 58, 62});
        break;
    case bike_swatch::seat:
        fill(c, r, {34, 34, 38});
        // Offsets in these cases assume the 32 by 32 cell from bike_swatch_rect. Here thin ribs
        // fall on rows 0, 5, 10 and 15, and the brand stripe fills rows 22 to 31, right to the
        // bottom edge.
        horizontal_bands(c, {r.x, r.y, r.w, 20}, 5, 1, {52, 52, 58});
        fill(c, {r.x, r.y + 22, r.w, 10}, b.primary);
        add_grain(c, r, 4.0f, seed);
        break;
    case bike_swatch::fork_outer:
        fill(c, r, b.fork_outer);
        shade_across(c, r, 0.75f);
        break;
    case bike_swatch::fork_inner:
        fill(c, r, {214, 218, 222});
        shade_across(c, r, 0.6f);
        break;
    case bike_swatch::plastic:
        fill_grained(c, r, b.primary, 3.0f, seed);
        break;
    case bike_swatch::accent:
        fill_grained(c, r, b.secondary, 3.0f, seed);
        break;
    case bike_swatch::swingarm:
        fill_grained(c, r, aluminium, 6.0f, seed);
        break;
    case bike_swatch::header_pipe:
        // Painted one row at a time, from brown at the top to grey at the bottom. shade_across
        // must follow, since these fills replace the texels outright.
        for (int y = r.y; y < r.y + r.h; ++y)
            fill(c, {r.x, y, r.w, 1}, mix({150, 104, 70}, {96, 98, 104}, static_cast<float>(y - r.y) / r.h));
        shade_across(c, r, 0.7f);
        break;
    case bike_swatch::silencer:
        fill(c, r, {196, 198, 202});
        fill(c, {r.x, r.y, r.w, 6}, {60, 60, 64});
        shade_across(c, r, 0.7f);
        break;
    case bike_swatch::rubber:
        fill_grained(c, r, {30, 30, 32}, 5.0f, seed);
        break;
    case bike_swatch::handlebar:
        fill(c, r, {150, 152, 158});
        shade_across(c, r, 0.7f);
        break;
    case bike_swatch::bar_pad:
        fill(c, r, b.primary);
        fill(c, {r.x, r.y + 12, r.w, 8}, b.secondary);
        break;
    case bike_swatch::radiator:
        fill(c, r, {40, 40, 42});
        // The horizontal lines are drawn second and so run unbroken across the vertical fins.
        vertical_bands(c, r, 3, 1, {90, 90, 94});
        horizontal_bands(c, r, 8, 1, {20, 20, 22});
        break;
    case bike_swatch::chain:
        fill(c, r, {44, 42, 40});
        horizontal_bands(c, r, 4, 2, {118, 112, 104});
        break;
    case bike_swatch::spring:
        fill(c, r, b.spring);
        horizontal_bands(c, r, 4, 1, scaled(b.spring, 0.45f));
        break;
    case bike_swatch::caliper:
        fill_grained(c, r, {196, 60, 40}, 5.0f, seed);
        break;
    case bike_swatch::fender:
        fill(c, r, b.primary);
        fill(c, {r.x + 12, r.y, 8, r.h}, b.secondary);
        add_grain(c, r, 3.0f, seed);
        break;
    case bike_swatch::engine_cover:
        fill(c, r, b.engine_cover);
        ring(c, r, scaled(b.engine_cover, 0.7f), r.x + 16.0f, r.y + 16.0f, 9.0f, 11.0f);
        add_grain(c, r, 4.0f, seed);
        break;
    case bike_swatch::airbox:
        fill_grained(c, r, {36, 36, 40}, 3.0f, seed);
        break;
    case bike_swatch::peg:
        fill(c, r, {84, 86, 90});
        vertical_bands(c, r, 4, 2, {40, 40, 44});
        break;
    case bike_swatch::number_plate:
        // Uses the same fractions as plate_tags, so the painted swatch and the tag agree on the
        // background. The cast truncates: 0.92 * 255 = 234.6 becomes 234.
        fill_grained(c, r, {static_cast<int>(b.plate_background[0] * 255), static_cast<int>(b.plate_background[1] * 255),
                    static_cast<int>(b.plate_background[2] * 255)}, 2.0f, seed);
        break;
    }
}

// Tags in the text chunk that the part loader reads for the plates.
std::string plate_tags(const brand_colours& b) {
    // With values from 0 to 1 each tag takes 36 characters, 72 in all, so the buffer has room to
    // spare. snprintf would cut longer text short rather than overrun.
    char text[128];
    std::snprintf(text, sizeof text, "[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]",
                  b.plate_background[0], b.plate_background[1], b.plate_background[2], b.plate_foreground[0],
                  b.plate_foreground[1], b.plate_foreground[2]);
    return text;
}

std::string paint_bike_skin(const brand_colours& b, int era) {
    canvas c(bike_skin_size, bike_skin_size, {128, 128, 128});
    paint_side_graphics(c, b, era);
    // Relies on the enumerators running without gaps from 0 and on number_plate being the last;
    // one added after it would not be painted.
    for (int s = 0; s <= static_cast<int>(bike_swatch::number_plate); ++s) paint_bike_swatch(c, static_cast<bike_swatch>(s), b);
    return to_png(c, plate_tags(b));
}

// Prefixes of one brand and model-year group share their skin's pixels.
std::map<std::pair<const brand_colours*, int>, std::string> painted_bike_skins;

// The key holds the address of b, so b must be an entry of brands or special_edition itself, whose
// addresses stay fixed, and not a temporary copy. The first request for a pair paints and encodes
// the skin; later ones return the stored bytes.
std::string bike_skin(const brand_colours& b, int era) {
    auto found = painted_bike_skins.find({&b, era});
    if (found != painted_bike_skins.end()) return found->second;
    return painted_bike_skins.emplace(std::pair{&b, era}, paint_bike_skin(b, era)).first->second;
}

// ---- Wheels ----

std::string wheels_skin() {
    canvas c(wheels_skin_size, wheels_skin_size, {40, 40, 40});
    // Tread: staggered rows of knobs on dark rubber; one pitch tiles.
    const texel_rect t = wheel_tread;
    fill(c, t, {26, 26, 27});
    // The three knobs of this row cover columns 10-34, 52-76 and 94-118. The two of the next row
    // are centred on the gaps, at 43 and 85, so a change to one row's spacing calls for the other
    // to follow.
    for (float x0 : {10.0f, 52.0f, 94.0f}) rounded_rect(c, t, {58, 58, 60}, t.x + x0, t.y + 4.0f, t.x + x0 + 24.0f, t.y + 26.0f, 3.0f);
    for (float x0 : {30.0f, 72.0f}) rounded_rect(c, t, {58, 58, 60}, t.x + x0, t.y + 36.0f, t.x + x0 + 26.0f, t.y + 58.0f, 3.0f);
    add_grain(c, t, 4.0f, 1);
    const texel_rect s = wheel_sidewall;
    fill(c, s, {34, 34, 36});
    fill(c, {s.x + 40, s.y + 4, 48, 24}, {52, 52, 54});
    add_grain(c, s, 3.0f, 2);
    // Rim: bright flanges, the dark well in the middle.
    fill(c, wheel_rim, {180, 182, 188});
    shade_across(c, wheel_rim, 0.7f);
    // Comes after the shading so that the well stays evenly dark and only the flanges look
    // rounded.
    fill(c, {wheel_rim.x + 26, wheel_rim.y, 12, wheel_rim.h}, {30, 30, 34});
    fill(c, wheel_spoke, {206, 206, 210});
    shade_across(c, wheel_spoke, 0.6f);
    fill(c, wheel_hub, {168, 170, 176});
    horizontal_bands(c, wheel_hub, 8, 2, {110, 112, 118});

    // Disc: a drilled steel ring round a dark carrier, with the hub bolt circle.
    const texel_rect d = wheel_disc;
    const float dc = d.x + d.w / 2.0f, dcy = d.y + d.h / 2.0f;
    fill(c, d, {40, 40, 40});
    // The two rings meet at radius 20, and the area inside radius 8 keeps the dark fill. The outer
    // radius of 31.5 needs an area at least 63 texels wide and high, or the clip cuts the rim.
    ring(c, d, {150, 152, 156}, dc, dcy, 20.0f, 31.5f);
    ring(c, d, {60, 60, 64}, dc, dcy, 8.0f, 20.0f);
    // Sixteen holes, 22.5 degrees apart, centred at radius 26, close to the middle of the 20 to
    // 31.5 ring. They must be painted after it.
    for (int k = 0; k < 16; ++k) {
        double a = k * 3.14159265358979 / 8.0;
        ellipse(c, d, {50, 50, 52}, dc + 26.0f * static_cast<float>(std::cos(a)), dcy + 26.0f * static_cast<float>(std::sin(a)), 1.6f, 1.6f);
    }
    // Sprocket: teeth round a machined ring with lightening holes.
    const texel_rect p = wheel_sprocket;
    const float pc = p.x + p.w / 2.0f, pcy = p.y + p.h / 2.0f;
    fill(c, p, {40, 40, 40});
    ring(c, p, {206, 170, 80}, pc, pcy, 6.0f, 29.0f);
    // Forty-eight dots, 7.5 degrees apart. Centred at radius 30 with a radius of 1.4, they reach
    // in to 28.6 and so overlap the ring, which ends at 29, without a gap.
    for (int k = 0; k < 48; ++k) {
        double a = k * 3.14159265358979 / 24.0;
        ellipse(c, p, {206, 170, 80}, pc + 30.0f * static_cast<float>(std::cos(a)), pcy + 30.0f * static_cast<float>(std::sin(a)), 1.4f, 1.4f);
    }
    // The holes span radii 13 to 23, well within the ring's 6 to 29, and use the background colour
    // so that they look cut through.
    for (int k = 0; k < 6; ++k) {
        double a = k * 3.14159265358979 / 3.0;
        ellipse(c, p, {40, 40, 40}, pc + 18.0f * static_cast<float>(std::cos(a)), pcy + 18.0f * static_cast<float>(std::sin(a)), 5.0f, 5.0f);
    }
    return to_png(c);
}

// ---- Rider ----

// The rider's kit colours: the default, then the alternative kits.
struct rider_kit {
    rgb main, second, accent;
};
// Index 0 is the default kit and index k the one named "-alt" plus k. The size follows
// alternative_rider_kits: raising that count without adding a row here would leave zeroed, pure
// black colours.
constexpr rider_kit rider_kits[1 + alternative_rider_kits] = {
    {{34, 62, 150}, {240, 240, 240}, {248, 124, 24}},
    {{170, 28, 36}, {24, 24, 28}, {236, 236, 232}},
    {{28, 120, 64}, {236, 214, 40}, {24, 24, 28}},
    {{40, 40, 46}, {250, 140, 20}, {130, 200, 235}},
};

std::string rider_body_skin(const rider_kit& kit) {
    // The colours named in the comments below fit the default kit; the other kits paint the same
    // shapes in their own three colours.
    const rgb kit_main = kit.main, kit_second = kit.second, kit_accent = kit.accent;
    canvas c(rider_body_skin_size, rider_body_skin_size, kit_main);
    // Jersey: around from the middle of the back; the front is the middle
    // of the area. White side panels, an orange chest band.
    const texel_rect j = rider_jersey;
    fill(c, j, kit_main);
    // The side panels cover columns 20-33 and 94-107, leaving 34 to 94 for the front. The chest
    // band spans exactly that gap, dropping 14 texels on the way across.
    fill(c, {j.x + 20, j.y, 14, j.h}, kit_second);
    fill(c, {j.x + 94, j.y, 14, j.h}, kit_second);
    polygon(c, j, kit_accent, 1.0f, {{j.x + 34.0f, j.y + 30.0f}, {j.x + 94.0f, j.y + 44.0f}, {j.x + 94.0f, j.y + 58.0f}, {j.x + 34.0f, j.y + 44.0f}});
    // A light panel on the back, round the seam, where the number goes.
    fill(c, {j.x, j.y + 30, 18, 64}, kit_second);
    // The left and right edges of the area meet at the middle of the back, so the two 18-texel
    // strips join into one panel 36 wide. They must keep the same rows and colour, or the seam
    // shows.
    fill(c, {j.x + j.w - 18, j.y + 30, 18, 64}, kit_second);
    fill(c, {j.x, j.y + j.h - 10, j.w, 10}, kit_second);  // hem
    fill(c, {j.x, j.y, j.w, 6}, {20, 20, 24});            // collar rim
    add_grain(c, j, 3.0f, 21);
    fill(c, rider_sleeve, kit_main);
    fill(c, {rider_sleeve.x + 24, rider_sleeve.y, 16, rider_sleeve.h}, kit_second);
    add_grain(c, rider_sleeve, 3.0f, 22);
    fill(c, rider_cuff, kit_main);
    fill(c, {rider_cuff.x, rider_cuff.y + 48, rider_cuff.w, 16}, kit_accent);
    fill(c, rider_glove, {232, 232, 230});
    horizontal_bands(c, rider_glove, 8, 2, {40, 40, 44});
    fill(c, rider_collar, {24, 24, 28});
    // Pants: main colour with white knee panels and a dark seat.
    fill(c, rider_thigh, kit_main);
    fill(c, {rider_thigh.x, rider_thigh.y, rider_thigh.w, 12}, {24, 24, 28});
    // Starts 12 rows down so that the stripe doesn't run over the dark seat painted just before.
    fill(c, {rider_thigh.x + 26, rider_thigh.y + 12, 12, rider_thigh.h - 12}, kit_accent);
    add_grain(c, rider_thigh, 3.0f, 23);
    fill(c, rider_knee, kit_second);
    fill(c, {rider_knee.x, rider_knee.y + 40, rider_knee.w, 24}, kit_main);
    add_grain(c, rider_knee, 3.0f, 24);
    // Boots: white with black buckles and a grey sole.
    fill(c, rider_boot, {228, 228, 226});
    // The straps start at rows 6, 18, 30 and 42; the last ends at 46, clear of the sole edge from
    // row 56.
    for (int k = 0; k < 4; ++k) fill(c, {rider_boot.x, rider_boot.y + 6 + k * 12, rider_boot.w, 4}, {30, 30, 32});
    fill(c, {rider_boot.x, rider_boot.y + 56, rider_boot.w, 8}, {70, 70, 72});
    fill(c, rider_sole, {60, 60, 62});
    horizontal_bands(c, rider_sole, 6, 3, {38, 38, 40});
    return to_png(c);
}

std::string rider_head_skin(const rider_kit& kit) {
    const rgb kit_main = kit.main, kit_second = kit.second, kit_accent = kit.accent;
    canvas c(rider_head_skin_size, rider_head_skin_size, {20, 20, 22});
    // Shell: white, a band over the crown from front to back, chevrons on
    // the sides. The front is the middle of the area.
    const texel_rect h = helmet_shell;
    fill(c, h, kit_second);
    fill(c, {h.x + 112, h.y, 32, h.h}, kit_main);
    // These two 16-texel strips meet at the back seam and form a band 32 wide, the same as the one
    // at the front, so the stripe over the crown keeps its width.
    fill(c, {h.x, h.y, 16, h.h}, kit_main);
    fill(c, {h.x + h.w - 16, h.y, 16, h.h}, kit_main);
    for (int side = 0; side < 2; ++side) {
        // The chevrons reach 30 texels to each side of columns 64 and 192, covering 34-94 and
        // 162-222. That keeps them off both the front band at 112-143 and the strips at the seam.
        float cx = h.x + (side == 0 ? 64.0f : 192.0f);
        for (int k = 0; k < 3; ++k) {
            float y0 = h.y + 60.0f + k * 16.0f;
            // Six points outline a V 6 texels thick whose middle hangs 10 lower than its ends. The
            // second of the three takes the accent colour.
            polygon(c, h, k == 1 ? kit_accent : kit_main, 1.0f,
                    {{cx - 30.0f, y0}, {cx, y0 + 10.0f}, {cx + 30.0f, y0}, {cx + 30.0f, y0 + 6.0f}, {cx, y0 + 16.0f}, {cx - 30.0f, y0 + 6.0f}});
        }
    }
    fill(c, {h.x, h.y + h.h - 8, h.w, 8}, {24, 24, 28});  // rubber trim at the rim
    add_grain(c, h, 2.0f, 31);
    fill(c, helmet_peak, kit_main);
    fill(c, {helmet_peak.x, helmet_peak.y + 52, helmet_peak.w, 12}, kit_accent);
    for (int y = goggle_lens.y; y < goggle_lens.y + goggle_lens.h; ++y)
        fill(c, {goggle_lens.x, y, goggle_lens.w, 1},
             mix({150, 110, 60}, {40, 70, 120}, static_cast<float>(y - goggle_lens.y) / goggle_lens.h));
    fill(c, goggle_strap, {22, 22, 24});
    horizontal_bands(c, {goggle_strap.x, goggle_strap.y + 10, goggle_strap.w, 12}, 4, 2, kit_accent);
    // Chin guard: white with a row of small vents at the front (the middle).
    fill(c, helmet_chin, kit_second);
    // Vents at columns 22, 30 and 38, each 4 wide, so the row is centred on column 32.
    for (int k = 0; k < 3; ++k) fill(c, {helmet_chin.x + 22 + k * 8, helmet_chin.y + 30, 4, 10}, {60, 60, 64});
    fill(c, {helmet_chin.x, helmet_chin.y + 50, helmet_chin.w, 14}, kit_main);
    fill(c, helmet_inside, {18, 18, 20});
    return to_png(c);
}

}  // namespace

texel_rect bike_swatch_rect(bike_swatch swatch) {
    const int i = static_cast<int>(swatch);
    // Eight cells of 32 texels per row, starting at row 128. Index 10 gives x = 10 % 8 * 32 = 64
    // and y = 128 + 10 / 8 * 32 = 160. The integer division must come before the multiplication,
    // or cells would no longer line up in rows.
    return {i % 8 * 32, 128 + i / 8 * 32, 32, 32};
}

std::vector<std::string> alternative_rider_skin_names() {
    std::vector<std::string> names;
    // All body names come first, then all head names. The spelling must match the names that
    // default_skin_png builds from "-alt" and the kit number, or it would return nothing for them.
    for (const char* part : {"rider_body-alt", "rider_head-alt"})
        for (int k = 1; k <= alternative_rider_kits; ++k) names.push_back(part + std::to_string(k) + ".png");
    return names;
}

// Names must match exactly, and an unknown one gives an empty string. Wheel and rider skins are
// painted afresh on each call, while bike skins go through the cache in bike_skin.
std::string default_skin_png(std::string_view name) {
    if (name == "wheels.png") return wheels_skin();
    if (name == "rider_body.png") return rider_body_skin(rider_kits[0]);
    if (name == "rider_head.png") return rider_head_skin(rider_kits[0]);
    for (int k = 1; k <= alternative_rider_kits; ++k) {
        const std::string alt = "-alt" + std::to_string(k) + ".png";
        if (name == "rider_body" + alt) return rider_body_skin(rider_kits[k]);
        if (name == "rider_head" + alt) return rider_head_skin(rider_kits[k]);
    }
    // Tested before the list because brand_of can't return special_edition: it would read "vr"
    // from this name and pick the ordinary brand colours.
    if (name == "vr250f_se.png") return bike_skin(special_edition, 1);
    for (const bike_info* info : bike_info_list) {
        // A null entry marks the end of the list, so entries after it are not looked at.
        if (!info) break;
        std::string_view skin = info->parts.bike_skin;
        // The listed name carries one extra leading character, which is dropped before comparing.
        // The length test comes first so that substr(1) is valid and the name is long enough to
        // lose its four-character ".png" ending below. Only skins that some listed bike uses are
        // painted.
        if (skin.size() > 5 && skin.substr(1) == name && name.ends_with(".png"))
            return bike_skin(brand_of(name.substr(0, name.size() - 4)), era_of(name.substr(0, name.size() - 4)));
    }
    return {};
}
