// Track-side objects of the default tracks, drawn and modelled by code, and
// the object files that place them along a course.
#include "tools/track_objects.h"

#include "tools/ground_images.h"
#include "tools/model_builder.h"
#include "tools/png_encoder.h"
#include "tools/track_course.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using namespace zq_build;

// ---- Pictures ----

struct colour {
    // Components are fractions of full brightness, 1 becoming byte 255. Shading factors can push
    // them above 1 for a while, since clamping waits until the conversion to bytes.
    float r, g, b;
};

// An RGBA picture painted with shapes, each covering a pixel by the share of
// its 4 x 4 sample points inside it. Row 0 is the top.
struct canvas {
    int width, height;
    // Four floats a pixel, row by row, with colour kept separate from alpha rather than
    // premultiplied. The zero fill makes a new canvas fully transparent.
    std::vector<float> rgba;
    canvas(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0.0f) {}

    // Paints "over" what is there; shade may vary the colour by position.
    void paint(const std::function<bool(float, float)>& inside, colour c, float alpha = 1.0f,
               const std::function<float(float, float)>& shade = {}) {
        // Each shape tests the whole canvas, so parts of a shape outside the picture are simply
        // never sampled and need no clipping. Cost grows with canvas size, not shape size.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int hits = 0;
                // The samples sit at the centres of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625
                // and 0.875. A shape covering the left half of a pixel scores 8 hits, which gives
                // a coverage of 0.5.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
                // Skipping uncovered pixels saves work and also protects the division below: with
                // no hits on a transparent pixel, out would be 0.
                if (!hits) continue;
                const float a = alpha * hits / 16.0f;
                const float s = shade ? shade(x + 0.5f, y + 0.5f) : 1.0f;
                float* p = &rgba[(size_t(y) * width + x) * 4];
                // The old colour counts by its own alpha times what the new shape leaves
                // uncovered. At half coverage over an opaque pixel, a and rest are both 0.5 and
                // the colours mix evenly. Over an empty pixel rest is 0, so dividing by out
                // returns the full shape colour with alpha 0.5, and the edge gets no dark fringe.
                const float rest = p[3] * (1 - a);
                const float out = a + rest;
                p[0] = (c.r * s * a + p[0] * rest) / out;
                p[1] = (c.g * s * a + p[1] * rest) / out;
                p[2] = (c.b * s * a + p[2] * rest) / out;
                p[3] = out;
            }
        }
    }
    void rect(float x0, float y0, float x1, float y1, colour c, const std::function<float(float, float)>& shade = {}) {
        // The right and bottom edges are excluded, so two rectangles sharing an edge never both
        // claim a sample on it.
        paint([=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, c, 1.0f, shade);
    }
    void ellipse(float cx, float cy, float rx, float ry, colour c, const std::function<float(float, float)>& shade = {}) {
        paint([=](float x, float y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; }, c,
              1.0f, shade);
    }
    // The quadrilateral (or triangle, with the last two points equal) with
    // its corners in either winding.
    void polygon(std::initializer_list<std::array<float, 2>> corners, colour c,
                 const std::function<float(float, float)>& shade = {}) {
        // The corners are copied into a vector because the lambda below needs indexed access to
        // them and captures its own copy.
        std::vector<std::array<float, 2>> p(corners);
        paint(
            [p](float x, float y) {
                // Even-odd rule: a ray toward +x flips the flag at each edge it crosses, so an odd
                // number of crossings means inside. The first comparison passes only when the
                // edge's ends lie on different sides of y. That skips level edges and repeated
                // corners, whose equal y values would otherwise make the division fail.
                bool in = false;
                for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
                    if ((p[i][1] > y) != (p[j][1] > y) &&
                        x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
                        in = !in;
                return in;
            },
            c, 1.0f, shade);
    }
    // A thick line from (x0, y0) to (x1, y1).
    void line(float x0, float y0, float x1, float y1, float half_width, colour c) {
        // Measures the distance from the sample to the nearest point of the segment. Clamping t to
        // 0..1 makes the ends round, reaching half_width beyond the end points. The two end points
        // must differ, as l2 is a divisor.
        paint(
            [=](float x, float y) {
                const float dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
                const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / l2, 0.0f, 1.0f);
                const float px = x0 + t * dx - x, py = y0 + t * dy - y;
                return px * px + py * py <= half_width * half_width;
            },
            c);
    }

    std::vector<unsigned char> bytes(int channels) const {
        // Copies the first channels values of each pixel, so 4 keeps alpha and 3 drops it. With 3,
        // a pixel that nothing has painted comes out black. At most 4 channels can be asked for.
        std::vector<unsigned char> out(size_t(width) * height * channels);
        for (size_t i = 0; i < size_t(width) * height; ++i)
            for (int k = 0; k < channels; ++k)
                out[i * channels + k] = static_cast<unsigned char>(std::clamp(rgba[i * 4 + k] * 255.0f + 0.5f, 0.0f, 255.0f));
        return out;
    }
    std::string png() const { return encode_png(width, height, 4, bytes(4)); }
};

// Grain of a surface: a factor near 1 from noise at the given scale.
std::function<float(float, float)> grain(uint32_t seed, float scale, float amount, int period = 0) {
    // Captures by value because the returned function outlives this call. A larger scale stretches
    // the noise into coarser patches; amount sets how far the factor strays from 1.
    return [=](float x, float y) { return 1.0f + amount * float(lattice_noise(x / scale, y / scale, seed, period)); };
}

constexpr colour skin{0.86f, 0.68f, 0.55f}, dark_skin{0.55f, 0.38f, 0.27f}, denim{0.22f, 0.30f, 0.45f},
    black{0.08f, 0.08f, 0.09f}, white{0.95f, 0.95f, 0.95f}, marshal_orange{0.98f, 0.45f, 0.08f},
    flag_yellow{0.98f, 0.86f, 0.1f}, flag_green{0.1f, 0.7f, 0.2f}, hair{0.25f, 0.17f, 0.1f};

// A person 64 x 128, feet at the bottom: head, shirt, trousers, arms.
struct person_style {
    colour skin_tone, shirt, trousers;
    bool cap;
    colour cap_colour;
};

// Coordinates are fixed for a 64 x 128 canvas with the body centred on x = 32. Later shapes cover
// earlier ones, so the order matters: the shirt hides the top of the trousers (y 74 to 78), the
// arms and hands lie over the shirt, and the cap or hair goes on last over the head.
void draw_person(canvas& c, const person_style& s, bool legs_apart = false) {
    const float cx = 32;
    // Legs and shoes.
    if (legs_apart) {
        c.polygon({{cx - 7, 74}, {cx - 1, 74}, {cx - 10, 122}, {cx - 17, 122}}, s.trousers);
        c.polygon({{cx + 1, 74}, {cx + 7, 74}, {cx + 17, 122}, {cx + 10, 122}}, s.trousers);
        c.rect(cx - 20, 120, cx - 9, 126, black);
        c.rect(cx + 9, 120, cx + 20, 126, black);
    } else {
        c.rect(cx - 8, 74, cx - 1, 122, s.trousers);
        c.rect(cx + 1, 74, cx + 8, 122, s.trousers);
        c.rect(cx - 10, 120, cx - 1, 126, black);
        c.rect(cx + 1, 120, cx + 10, 126, black);
    }
    // Body and arms.
    c.polygon({{cx - 11, 38}, {cx + 11, 38}, {cx + 10, 78}, {cx - 10, 78}}, s.shirt, grain(5, 3, 0.06f));
    c.line(cx - 11, 41, cx - 15, 70, 3.2f, s.shirt);
    c.line(cx + 11, 41, cx + 15, 70, 3.2f, s.shirt);
    c.ellipse(cx - 15.5f, 72, 3, 3, s.skin_tone);
    c.ellipse(cx + 15.5f, 72, 3, 3, s.skin_tone);
    // Neck and head.
    c.rect(cx - 3, 32, cx + 3, 39, s.skin_tone);
    c.ellipse(cx, 24, 8, 10, s.skin_tone);
    if (s.cap) {
        c.polygon({{cx - 8.5f, 20}, {cx + 8.5f, 20}, {cx + 7, 13}, {cx - 7, 13}}, s.cap_colour);
        // The brim runs from x = 24 to 45, reaching further past the head on the right, so a
        // capped person appears to look that way.
        c.rect(cx - 8, 18, cx + 13, 21, s.cap_colour);
    } else {
        c.ellipse(cx, 17, 8.5f, 5, hair);
    }
}

std::string spectator_png(int variant) {
    const person_style styles[] = {
        {skin, {0.80f, 0.12f, 0.12f}, denim, true, {0.1f, 0.1f, 0.5f}},
        {dark_skin, {0.15f, 0.35f, 0.75f}, {0.25f, 0.22f, 0.2f}, false, {}},
        {skin, {0.95f, 0.85f, 0.2f}, denim, false, {}},
        {dark_skin, {0.15f, 0.55f, 0.25f}, {0.15f, 0.15f, 0.17f}, true, {0.85f, 0.85f, 0.85f}},
    };
    canvas c(64, 128);
    // The remainder picks the style, so a variant past 3 starts the list again; it must not be
    // negative.
    draw_person(c, styles[variant % 4]);
    return c.png();
}

// Flag marshals: an orange vest, and what each picture shows in the hands.
enum class marshal_pose { flag_down, flag_waving, board_up, board_sideways, board_down, walking, standing,
                          green_flag, crossed_flags, white_flag, chequered_flag };

std::string marshal_png(marshal_pose pose) {
    canvas c(64, 128);
    const person_style vest{skin, marshal_orange, {0.2f, 0.2f, 0.22f}, true, marshal_orange};
    // The figure is painted first so that flags and boards cover the body where they overlap it.
    // Only the walking pose spreads the legs.
    draw_person(c, vest, pose == marshal_pose::walking);
    // The stick stands at x0 and runs 30 pixels below the cloth's lower corner. A plain cloth
    // drops 2 pixels toward its free end; a chequered one ignores f and is built from cells
    // instead.
    auto flag = [&](float x0, float y0, float x1, float y1, colour f, bool chequered = false) {
        c.line(x0, y0, x0, y1 + 30, 1.2f, {0.4f, 0.3f, 0.2f});  // the stick
        if (!chequered) {
            c.polygon({{x0, y0}, {x1, y0 + 2}, {x1, y1 + 2}, {x0, y1}}, f, grain(9, 4, 0.08f));
            return;
        }
        // Four columns by three rows, starting with white at the stick's top corner. For the flag
        // from (46, 4) to (62, 18) a cell is 4 pixels wide and about 4.7 high; sub-pixel edges are
        // blended by the sampling in paint.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                const float w = (x1 - x0) / 4, h = (y1 - y0) / 3;
                c.rect(x0 + i * w, y0 + j * h, x0 + (i + 1) * w, y0 + (j + 1) * h, (i + j) % 2 ? black : white);
            }
    };
    switch (pose) {
        case marshal_pose::flag_down: flag(46, 70, 60, 82, flag_yellow); break;
        case marshal_pose::flag_waving: flag(48, 2, 63, 16, flag_yellow); break;
        // The dark panel is inset 3 pixels on each side, leaving a white border. The sideways pose
        // below shows the same board edge-on as a strip 6 pixels wide.
        case marshal_pose::board_up: c.rect(36, 4, 62, 26, white); c.rect(39, 7, 59, 23, {0.1f, 0.1f, 0.1f}); break;
        case marshal_pose::board_sideways: c.rect(44, 4, 50, 28, white); break;
        case marshal_pose::board_down: c.rect(40, 76, 60, 98, white); break;
        case marshal_pose::walking: c.rect(44, 78, 60, 96, white); break;
        case marshal_pose::standing: break;
        case marshal_pose::green_flag: flag(46, 4, 62, 18, flag_green); break;
        case marshal_pose::crossed_flags:
            c.line(20, 4, 44, 40, 1.2f, {0.4f, 0.3f, 0.2f});
            c.line(44, 4, 20, 40, 1.2f, {0.4f, 0.3f, 0.2f});
            c.polygon({{4, 2}, {20, 4}, {20, 16}, {4, 14}}, flag_green);
            c.polygon({{44, 4}, {60, 2}, {60, 14}, {44, 16}}, flag_green);
            break;
        case marshal_pose::white_flag: flag(46, 4, 62, 18, white); break;
        case marshal_pose::chequered_flag: flag(46, 4, 62, 18, black, true); break;
    }
    return c.png();
}

// Trees 128 x 256 with their foot at the bottom.
std::string pine_png() {
    canvas c(128, 256);
    c.rect(58, 200, 70, 256, {0.36f, 0.25f, 0.16f}, grain(21, 3, 0.15f));
    const colour needles{0.12f, 0.34f, 0.16f};
    for (int k = 0; k < 5; ++k) {
        // Each tier starts 38 pixels below the last but is 70 tall, so neighbours overlap by 32
        // and no sky shows between them. The lowest, k = 4, spans y 160 to 230 and x 6 to 122,
        // which stays inside the picture and leaves the trunk visible below it.
        const float top = 8 + 38.0f * k, bottom = top + 70, half = 22 + 9.0f * k;
        c.polygon({{64, top}, {64 + half, bottom}, {64 - half, bottom}, {64 - half, bottom}}, needles,
                  [](float x, float y) { return (0.85f + 0.25f * (x / 128.0f)) * (1 + 0.12f * float(lattice_noise(x / 5, y / 5, 23))); });
    }
    return c.png();
}

std::string oak_png() {
    canvas c(128, 256);
    c.polygon({{56, 256}, {72, 256}, {68, 130}, {60, 130}}, {0.33f, 0.24f, 0.16f}, grain(31, 3, 0.15f));
    c.line(64, 170, 36, 120, 4, {0.33f, 0.24f, 0.16f});
    c.line(64, 160, 94, 118, 4, {0.33f, 0.24f, 0.16f});
    // Centre x, centre y and horizontal radius of each leaf mass. They are painted after the trunk
    // and branches to hide their upper ends, and they reach from x = 2 to 126, just inside the 128
    // pixel width.
    const float blobs[][3] = {{64, 70, 46}, {34, 104, 32}, {94, 100, 32}, {50, 46, 30}, {82, 44, 30}, {64, 118, 34}};
    for (const auto& b : blobs)
        c.ellipse(b[0], b[1], b[2], b[2] * 0.9f, {0.22f, 0.45f, 0.17f}, [](float x, float y) {
            // Brightness rises to the right and falls toward the ground, which suggests light from
            // the upper right; the noise then breaks up the flat colour into leaves.
            return (0.8f + 0.35f * (x / 128.0f) - 0.15f * (y / 256.0f)) * (1 + 0.18f * float(lattice_noise(x / 6, y / 6, 33)));
        });
    return c.png();
}

// Object textures, square and opaque.
std::string surface_png(int size, const std::function<colour(int, int)>& texel) {
    std::vector<unsigned char> rgb(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const colour c = texel(x, y);
            unsigned char* p = &rgb[(size_t(y) * size + x) * 3];
            p[0] = static_cast<unsigned char>(std::clamp(c.r * 255 + 0.5f, 0.0f, 255.0f));
            p[1] = static_cast<unsigned char>(std::clamp(c.g * 255 + 0.5f, 0.0f, 255.0f));
            p[2] = static_cast<unsigned char>(std::clamp(c.b * 255 + 0.5f, 0.0f, 255.0f));
        }
    return encode_png(size, size, 3, rgb);
}

colour scaled(colour c, float s) { return {c.r * s, c.g * s, c.b * s}; }

std::string startgate_ppm() {
    constexpr int n = 64;
    std::vector<unsigned char> rgb(size_t(n) * n * 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Galvanised steel with a yellow and black band along the top.
            colour c = scaled({0.62f, 0.64f, 0.66f}, 1 + 0.06f * float(lattice_noise(x / 4.0, y / 4.0, 41, 16)));
            // Adding x and y makes the stripes diagonal, 6 texels wide. On row 0, x from 0 to 5
            // gives 0 and is dark, 6 to 11 gives 1 and is yellow; each row below shifts the
            // pattern one texel left.
            if (y < 12) c = ((x + y) / 6) % 2 ? colour{0.95f, 0.78f, 0.1f} : colour{0.1f, 0.1f, 0.1f};
            unsigned char* p = &rgb[(size_t(y) * n + x) * 3];
            p[0] = static_cast<unsigned char>(std::clamp(c.r * 255 + 0.5f, 0.0f, 255.0f));
            p[1] = static_cast<unsigned char>(std::clamp(c.g * 255 + 0.5f, 0.0f, 255.0f));
            p[2] = static_cast<unsigned char>(std::clamp(c.b * 255 + 0.5f, 0.0f, 255.0f));
        }
    return encode_ppm(n, n, rgb);
}

std::string haybale_png() {
    return surface_png(64, [](int x, int y) {
        // The noise changes over 1.5 texels in x but over 8 in y, so it forms thin streaks running
        // along y. The clumps use equal scales and add broad uneven patches.
        const float fibres = float(lattice_noise(x / 1.5, y / 8.0, 51, 0));
        const float clumps = float(lattice_noise(x / 8.0, y / 8.0, 53, 8));
        return scaled({0.86f, 0.74f, 0.42f}, 1 + 0.14f * fibres + 0.1f * clumps);
    });
}

std::string tyres_png() {
    return surface_png(64, [](int x, int y) {
        // Darkened blocks 8 texels wide and 4 high, set where both the row group and the column
        // group are even. Texel (0, 0) is in a block, (0, 4) and (8, 0) are not. The white band is
        // darkened by the same pattern.
        const bool tread = (y / 4) % 2 == 0 && (x / 8) % 2 == 0;
        const bool paint = y >= 24 && y < 40;  // a white band round the stack
        colour c = paint ? colour{0.88f, 0.88f, 0.86f} : colour{0.1f, 0.1f, 0.11f};
        return scaled(c, (tread ? 0.7f : 1.0f) * (1 + 0.06f * float(lattice_noise(x / 3.0, y / 3.0, 55, 0))));
    });
}

std::string banner_png() {
    canvas c(256, 64);
    c.rect(0, 0, 256, 64, {0.1f, 0.25f, 0.7f});
    c.rect(0, 0, 256, 8, white);
    c.rect(0, 56, 256, 64, white);
    for (int k = 0; k < 8; ++k) {  // chevrons
        const float x = 16 + 30.0f * k;
        // Two slanted strips meeting at y = 32 form an arrow pointing right. The last one starts
        // at x = 226 and its tip reaches 250, inside the 256 pixel width.
        c.polygon({{x, 14}, {x + 12, 14}, {x + 24, 32}, {x + 12, 32}}, {0.98f, 0.6f, 0.1f});
        c.polygon({{x + 12, 32}, {x + 24, 32}, {x + 12, 50}, {x, 50}}, {0.98f, 0.6f, 0.1f});
    }
    // Three channels are enough because the first rectangle covers the whole canvas, leaving no
    // transparent pixel.
    return encode_png(c.width, c.height, 3, c.bytes(3));
}

std::string tower_png() {
    return surface_png(64, [](int x, int y) {
        // Weathered planks.
        const int plank = y / 8;
        const float seam = y % 8 == 0 ? 0.6f : 1.0f;
        // Grain is long in x and fine in y, along the planks. Shifting y by plank * 7 moves each
        // plank to another part of the noise, so the streaks do not run on from one plank to the
        // next.
        const float grain_ = float(lattice_noise(x / 10.0, y / 1.5 + plank * 7, 61, 0));
        // The integer term gives each plank its own tone between -2 and 2 steps of 5 percent:
        // plank 0 gets -2, plank 1 gets 0, plank 2 gets 2, plank 3 gets -1.
        return scaled({0.55f, 0.40f, 0.26f}, seam * (1 + 0.12f * grain_ + 0.05f * float((plank * 37) % 5 - 2)));
    });
}

// ---- Models ----

constexpr material steel{40, 1, {0.5f, 0.5f, 0.5f}};
constexpr material straw{4, 1, {0.05f, 0.05f, 0.05f}};
constexpr material rubber_black{6, 1, {0.05f, 0.05f, 0.05f}};
constexpr material cloth{4, 1, {0.06f, 0.06f, 0.06f}};
constexpr material wood{8, 1, {0.1f, 0.1f, 0.1f}};
// Uses nearly the whole picture, leaving 2 percent free at each border so that filtered texture
// reads stay away from the edge.
constexpr uv_area whole{0.02f, 0.02f, 0.98f, 0.98f};

// Statues stand on their origin, x across, y up, z along their heading.
// The start gate as it lies once dropped: a plate hinged at the origin,
// flat on the ground toward the riders (+z); until the drop the race tilts
// it up about the hinge, its lip raised before the front wheels.
std::string startgate_model() {
    model_builder b;
    // The two triples are a box's centre and its half sizes, so the bar here rests on y = 0 and is
    // 0.2 high. The plate runs from z = 0.05 to 1.45, and the lip ends flush with it at 1.45.
    axis_box(b, steel, {0, 0.1f, 0}, {1.45f, 0.1f, 0.15f}, whole);     // the hinge bar
    axis_box(b, steel, {0, 0.04f, 0.75f}, {1.4f, 0.04f, 0.7f}, whole);  // the plate that drops
    axis_box(b, steel, {0, 0.1f, 1.4f}, {1.4f, 0.1f, 0.05f}, whole);    // its lip
    return zq_text(b);
}

std::string haybale_model() {
    model_builder b;
    // A bale 1.5 wide and high and 3 long, lying along its heading. Two collision spheres in
    // track_object_members follow this length, so change both together.
    axis_box(b, straw, {0, 0.75f, 0}, {0.75f, 0.75f, 1.5f}, whole);
    return zq_text(b);
}

std::string tyres_model() {
    model_builder b;
    tube_options o;
    o.sides = 16;
    o.cap_end = true;
    // The tubes run straight up along y, so the hint has to be an axis that is not parallel to
    // them.
    o.up_hint = z_axis;
    for (int k = 0; k < 3; ++k) {
        // Rings are 0.58 high at a pitch of 0.62, leaving a gap of 0.04 that makes separate tyres
        // visible. They span 0.02 to 0.60, 0.64 to 1.22 and 1.26 to 1.84.
        const float y0 = 0.02f + 0.62f * k, y1 = y0 + 0.58f;
        tube(b, rubber_black, {{{0, y0, 0}, 1.1f, 1.1f, {}}, {{0, y1, 0}, 1.1f, 1.1f, {}}}, whole, o);
    }
    return zq_text(b);
}

std::string banner_model() {
    model_builder b;
    // The posts share the banner's picture but map only a 5 percent corner of it, which lies
    // wholly within a white border band, so they come out plain.
    axis_box(b, steel, {-4, 2, 0}, {0.08f, 2, 0.08f}, {0.0f, 0.0f, 0.05f, 0.05f});
    axis_box(b, steel, {4, 2, 0}, {0.08f, 2, 0.08f}, {0.0f, 0.0f, 0.05f, 0.05f});
    axis_box(b, cloth, {0, 2.5f, 0}, {3.95f, 1.2f, 0.03f}, whole);
    return zq_text(b);
}

std::string tower_model() {
    model_builder b;
    // Four legs from the ground to y = 14. The floor spans 13.95 to 14.45 and so closes over their
    // tops; the roof posts begin at 14.5 and run up into the roof.
    for (float x : {-4.5f, 4.5f})
        for (float z : {-4.5f, 4.5f}) axis_box(b, wood, {x, 7, z}, {0.35f, 7, 0.35f}, whole);
    axis_box(b, wood, {0, 14.2f, 0}, {5.5f, 0.25f, 5.5f}, whole);      // the floor
    axis_box(b, wood, {0, 15.5f, -5.3f}, {5.5f, 1.1f, 0.15f}, whole);  // rails
    axis_box(b, wood, {0, 15.5f, 5.3f}, {5.5f, 1.1f, 0.15f}, whole);
    axis_box(b, wood, {-5.3f, 15.5f, 0}, {0.15f, 1.1f, 5.5f}, whole);
    axis_box(b, wood, {5.3f, 15.5f, 0}, {0.15f, 1.1f, 5.5f}, whole);
    for (float x : {-5.2f, 5.2f})
        for (float z : {-5.2f, 5.2f}) axis_box(b, wood, {x, 17.5f, z}, {0.2f, 3, 0.2f}, whole);
    axis_box(b, wood, {0, 20.6f, 0}, {6.2f, 0.3f, 6.2f}, whole);  // the roof
    return zq_text(b);
}

// ---- Collision shapes ----

struct sphere {
    float x, y, z, radius;
};

std::string shape_text(std::initializer_list<sphere> spheres, float friction, float stiffness, float damping) {
    // The first line is the sphere count, followed by a line for each sphere: centre, radius, then
    // friction, stiffness and damping, which are the same for the whole object.
    std::string text = std::to_string(spheres.size()) + "\n";
    for (const sphere& s : spheres) {
        char line[128];
        std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.2f %.0f %.0f\n", double(s.x), double(s.y), double(s.z),
                      double(s.radius), double(friction), double(stiffness), double(damping));
        text += line;
    }
    return text;
}

// ---- Placing ----

struct place {
    float x, y, z;
    float angle;  // the heading whose forward is (-sin, -cos)
};

// Heading of a travel direction: forward (dir_x, dir_z) = (-sin a, -cos a).
float heading_of(float dir_x, float dir_z) { return float(std::atan2(-double(dir_x), -double(dir_z))); }

int index_at(const course& c, float along) {
    const int n = int(c.line.size());
    // With a lap of 1000 and 500 points the spacing is 2, so a distance of 7 falls on point 3.
    // Floor matters for distances before the lap's start: -1 becomes -1 rather than 0, and
    // loop_index then brings it round to the end. Callers do pass values below 0 and beyond the
    // lap.
    const int i = int(std::floor(along / (c.lap_length / n)));
    return loop_index(i, n);
}

// A point across the course (left of travel positive) at a distance along.
place at_course(const course& c, float along, float across) {
    // The spot snaps to the course point at or before the distance, with no blending between
    // points, so two distances within one spacing give the same place.
    const int i = index_at(c, along);
    const course_point& p = c.line[i];
    // Left of the direction (dir_x, dir_z) is (dir_z, -dir_x): facing -z, that is (-1, 0), toward
    // -x.
    const float x = p.x + p.dir_z * across, z = p.z - p.dir_x * across;
    const float half = c.design.width / 2;
    // The height is read no further out than the course edge, so a place beyond it gets the edge's
    // height, not that of the ground there.
    return {x, course_surface_height(c, i, std::clamp(across, -half, half)), z, heading_of(p.dir_x, p.dir_z)};
}

// Left of travel is the outside of a corner that turns right.
float outward_sign(const course_point& p) { return p.curvature > 0 ? -1.0f : 1.0f; }

// The program's own fixed patterns only.
template <typename... T>
std::string format(const char* pattern, T... values) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, double(values)...);
    return line;
}

// Mixes two numbers into a repeatable 32-bit value using unsigned wraparound. Placement draws on
// this instead of a random generator, so building the same course again puts things in the same
// spots.
uint32_t mix_hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9e3779b9u ^ (b + 0x7f4a7c15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}
// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays below
// 1. Using all 32 bits could round up to 1.
float unit_hash(uint32_t a, uint32_t b) { return float(mix_hash(a, b) >> 8) / float(1u << 24); }

}  // namespace

// About one gate for each 260 of lap, within limits: a lap of 3000 gives 11, one of 2000 would
// give 7 and is raised to 10. The timing gates, flaggers and cameras number their gates by this
// count, so it must be the same for them.
int gate_count_of(const course& c) { return std::clamp(int(c.lap_length / 260.0f), 10, 16); }

float gate_along(const course& c, int gate) {
    // Gate 0 is the finish line and the rest follow at equal spacing. The remainder brings gates
    // past the end of the lap back to its start, so a higher gate number can have a smaller
    // distance.
    return std::fmod(finish_along + gate * (c.lap_length / gate_count_of(c)), c.lap_length);
}

// Builds the files under the names that the text functions below write into their lines. Models
// are stored as .zq.gz but referred to as .zq. Renaming a member here means changing those lines
// as well.
std::vector<data_member> track_object_members() {
    std::vector<data_member> m;
    m.push_back({"startgate.zq.gz", gzip_bytes(startgate_model())});
    m.push_back({"startgate.ppm", startgate_ppm()});
    // Only the hinge bar collides: a low bump on the ground, the same
    // whether the plate is up or down.
    m.push_back({"startgate.shp", shape_text({{-1.0f, 0.05f, 0, 0.1f}, {0, 0.05f, 0, 0.1f}, {1.0f, 0.05f, 0, 0.1f}}, 0.5f, 20000, 1000)});
    m.push_back({"objects/haybale.zq.gz", gzip_bytes(haybale_model())});
    m.push_back({"objects/haybale.png", haybale_png()});
    // Spheres at z = -0.85 and 0.85 with radius 0.8 cover the bale from -1.65 to 1.65, slightly
    // more than its 3 unit length.
    m.push_back({"objects/haybale.shp", shape_text({{0, 0.75f, -0.85f, 0.8f}, {0, 0.75f, 0.85f, 0.8f}}, 0.6f, 6000, 600)});
    m.push_back({"objects/tyres.zq.gz", gzip_bytes(tyres_model())});
    m.push_back({"objects/tyres.png", tyres_png()});
    m.push_back({"objects/tyres.shp", shape_text({{0, 0.6f, 0, 1.1f}, {0, 1.4f, 0, 1.1f}}, 0.8f, 5000, 500)});
    m.push_back({"objects/banner.zq.gz", gzip_bytes(banner_model())});
    m.push_back({"objects/banner.png", banner_png()});
    // Two spheres on each post; the cloth between them has no collision shape.
    m.push_back({"objects/banner.shp", shape_text({{-4, 0.8f, 0, 0.35f}, {-4, 2.2f, 0, 0.35f}, {4, 0.8f, 0, 0.35f}, {4, 2.2f, 0, 0.35f}},
                                                  0.5f, 15000, 800)});
    m.push_back({"objects/tower.zq.gz", gzip_bytes(tower_model())});
    m.push_back({"objects/tower.png", tower_png()});
    // Only the lower part of the four legs collides, from 0.3 to 3.7 above the ground. The floor
    // and roof are left out.
    m.push_back({"objects/tower.shp", shape_text({{-4.5f, 1, -4.5f, 0.7f}, {4.5f, 1, -4.5f, 0.7f}, {-4.5f, 1, 4.5f, 0.7f},
                                                  {4.5f, 1, 4.5f, 0.7f}, {-4.5f, 3, -4.5f, 0.7f}, {4.5f, 3, -4.5f, 0.7f},
                                                  {-4.5f, 3, 4.5f, 0.7f}, {4.5f, 3, 4.5f, 0.7f}},
                                                 0.5f, 20000, 1000)});
    m.push_back({"objects/pine.png", pine_png()});
    m.push_back({"objects/oak.png", oak_png()});
    // File numbers start at 1 while variants start at 0; billboards_text adds the same 1 when it
    // picks a picture.
    for (int k = 0; k < 4; ++k) m.push_back({"objects/spectator" + std::to_string(k + 1) + ".png", spectator_png(k)});
    const std::pair<const char*, marshal_pose> marshals[] = {
        {"flag-calm", marshal_pose::flag_down},        {"flag-alert", marshal_pose::flag_waving},
        {"starter-board", marshal_pose::board_up},     {"starter-turn", marshal_pose::board_sideways},
        {"starter-down", marshal_pose::board_down},    {"starter-walk", marshal_pose::walking},
        {"starter-aside", marshal_pose::standing},     {"lap-racing", marshal_pose::green_flag},
        {"lap-half", marshal_pose::crossed_flags},     {"lap-last", marshal_pose::white_flag},
        {"lap-finished", marshal_pose::chequered_flag},
    };
    for (const auto& [name, pose] : marshals) m.push_back({"objects/" + std::string(name) + ".png", marshal_png(pose)});
    return m;
}

std::string timing_gates_text(const course& c) {
    std::string text = "startinggate:\n";
    for (int k = 0; k < start_place_count; ++k) {
        // The second value is the start gate's height above the ground.
        const place p = at_course(c, start_row_along, start_place_across(k));
        text += format("[%f %f %f] %f\n", p.x, 0.0, p.z, p.angle);
    }
    text += "checkpoints:\n";
    const int gates = gate_count_of(c);
    for (int g = 0; g < gates; ++g) {
        const place p = at_course(c, gate_along(c, g), 0);
        const course_point& d = c.line[index_at(c, gate_along(c, g))];
        // The direction is taken from the same course point that at_course used for the position,
        // so gate and direction agree. Unlike the start places, a gate is written with the height
        // of the course surface.
        text += format("%f [%f %f %f] ", 16.0, p.x, p.y, p.z) + format("[%f %f %f]\n", d.dir_x, 0.0, d.dir_z);
    }
    // Every lap, the first one from the start places too, runs through the
    // gates in order and ends at the finish line, gate 0.
    std::string lap;
    // With 10 gates the line reads 1 2 3 4 5 6 7 8 9 0.
    for (int g = 1; g < gates; ++g) lap += std::to_string(g) + " ";
    lap += "0 \n";
    return text + "firstlap:\n" + lap + "normallap:\n" + lap;
}

std::string statues_text(const course& c) {
    std::string text;
    const float half = c.design.width / 2;
    // Writes one object unless it lies too near the course, in which case it is silently left out.
    // Offsets given to at_course must stay above the half + 2 margin tested here, or the object's
    // own stretch rules it out; the smallest used below is half + 3.
    auto add = [&](const place& p, float angle, const char* what) {
        // Tight corners can bring the course itself round to a spot.
        if (locate_on_course(c, p.x, p.z, half + 2).near) return;
        const std::string names = std::string(" @objects/") + what + ".zq @objects/" + what + ".png @objects/" + what + ".shp\n";
        text += format("[%f %f %f] %f", p.x, 0.0, p.z, angle) + names;
    };
    const float step = c.lap_length / c.line.size();
    // Hay bales along the outside of every berm.
    for (float along = 0; along < c.lap_length; along += 9) {
        const course_point& p = c.line[index_at(c, along)];
        // Bank decides what counts as a berm; flatter points get no bale. Bales come every 9 units
        // and are 3 long, so there are gaps between them.
        if (p.bank < 1.5f) continue;
        const place q = at_course(c, along, outward_sign(p) * (half + 3.5f));
        add(q, q.angle, "haybale");
    }
    // Tyre stacks on the inside of the tightest corners, at their apex.
    const int n = int(c.line.size());
    for (int i = 0; i < n; ++i) {
        const float k = std::fabs(c.line[i].curvature);
        // Only corners with a radius of 70 or less are considered, curvature being one over the
        // radius.
        if (k < 1.0f / 70) continue;
        bool apex = true;
        // A point is an apex if none within 40 points on either side curves more sharply. Equal
        // curvature does not disqualify it, so on an evenly curved arc the first point to pass is
        // taken.
        for (int d = -40; d <= 40 && apex; ++d)
            if (std::fabs(c.line[loop_index(i + d, n)].curvature) > k) apex = false;
        if (!apex) continue;
        for (float off : {-5.0f, 5.0f}) {
            // Two stacks, 5 units before and after the apex. Near the start of the lap the first
            // distance can be negative, which index_at wraps.
            const place q = at_course(c, i * step + off, -outward_sign(c.line[i]) * (half + 3.0f));
            add(q, q.angle, "tyres");
        }
        // Together with the loop's own step this moves on 41 points, so the equally curved
        // neighbours of this apex do not each add another pair.
        i += 40;
    }
    // Banners along both sides of the start straight, facing the course, and
    // the tower beside it.
    for (float along = 20; along <= c.design.start_straight - 10; along += 45)
        for (float side : {-1.0f, 1.0f}) {
            const place q = at_course(c, along, side * (half + 6));
            // The banner model spreads across its heading, so a quarter turn lays the cloth
            // parallel to the course instead of across it.
            add(q, q.angle + float(pi / 2), "banner");
        }
    const place tower = at_course(c, 120, half + 28);
    add(tower, tower.angle, "tower");
    return text;
}

std::string billboards_text(const course& c) {
    std::string text;
    const float half = c.design.width / 2;
    // Side length of the square ground: field_size samples have one fewer interval between them.
    const float extent = c.design.spacing * (c.field_size - 1);
    // Trees off the course, thicker where the ground's noise says wood.
    int trees = 0;
    for (float z = 30; z < extent - 30; z += 36) {
        for (float x = 30; x < extent - 30; x += 36) {
            // One hash for each grid cell, and a different second number for each choice made from
            // it, so position, presence, kind and height do not follow one another. The course's
            // seed enters only through the wood noise below.
            const uint32_t cell = mix_hash(uint32_t(x), uint32_t(z));
            // Moves the tree by up to 15 each way within its 36 unit cell. Trees in neighbouring
            // cells thus stay at least about 6 apart, and none comes nearer than 15 to the
            // ground's edge.
            const float px = x + (unit_hash(cell, 1) - 0.5f) * 30, pz = z + (unit_hash(cell, 2) - 0.5f) * 30;
            const float wood = float(lattice_noise(px / 260.0, pz / 260.0, c.design.seed + 11));
            // Below -0.05 nothing grows. Above that the noise raises the chance of a tree: 0.30 at
            // the threshold, 0.35 at 0 and 0.60 at 0.25.
            if (wood < -0.05f || unit_hash(cell, 3) > 0.35f + wood) continue;
            if (locate_on_course(c, px, pz, half + 40).near) continue;
            const bool pine = unit_hash(cell, 4) < 0.55f;
            // Pines are 22 to 32 high, oaks 18 to 28.
            const float height = (pine ? 22 : 18) + 10 * unit_hash(cell, 5);
            text += format("[%f %f %f] %f %f", px, 0.0, pz, height, pine ? 0.5 : 0.8) +
                    (pine ? " @objects/pine.png\n" : " @objects/oak.png\n");
            ++trees;
        }
    }
    // Spectators: a crowd along the start straight behind the banners, and
    // groups beside the jumps.
    auto crowd = [&](float from, float to, float across, uint32_t seed) {
        int k = 0;
        for (float along = from; along < to; along += 2.4f, ++k) {
            const float jitter = unit_hash(seed, uint32_t(k)) - 0.5f;
            const place q = at_course(c, along, across + jitter * 2);
            const int variant = int(mix_hash(seed, uint32_t(k) + 100) % 4) + 1;
            const float height = 5.5f + 0.6f * unit_hash(seed, uint32_t(k) + 200);
            text += format("[%f %f %f] %f %f", q.x, 0.0, q.z, height, 0.5) + " @objects/spectator" +
                    std::to_string(variant) + ".png\n";
        }
    };
    crowd(25, c.design.start_straight - 15, half + 10, 1);
    crowd(25, c.design.start_straight - 15, -(half + 10), 2);
    // Seeds 1 and 2 are taken by the two sides of the start straight.
    uint32_t group = 3;
    for (const course_span& s : c.placed) {
        const course_point& p = c.line[index_at(c, s.start)];
        // A group of about ten on the side away from outward_sign. The flag marshal from
        // flaggers_text stands on this side too, at half + 5, in front of the crowd.
        crowd(s.start - 10, s.start + 14, -outward_sign(p) * (half + 12), group++);
    }
    (void)trees;
    return text;
}

std::string flaggers_text(const course& c) {
    const float half = c.design.width / 2;
    // The starter walks off the course beside the start row; the lap board
    // stands at the finish line.
    const place from = at_course(c, start_row_along + 6, -(half + 2));
    const place to = at_course(c, start_row_along + 6, -(half + 9));
    std::string text = format("[%f %f %f] [%f %f %f]", from.x, 0.0, from.z, to.x, 0.0, to.z) +
                       format(" %f %f %f\n", 6.0, 0.5, 2.0);
    text += "@objects/starter-board.png @objects/starter-turn.png @objects/starter-down.png @objects/starter-walk.png "
            "@objects/starter-aside.png\n";
    const place board = at_course(c, finish_along, half + 4);
    text += format("[%f %f %f] %f %f\n", board.x, 0.0, board.z, 6.0, 0.5);
    text += "@objects/lap-racing.png @objects/lap-half.png @objects/lap-last.png @objects/lap-finished.png\n";
    // A marshal beside every jump and whoops section, waving while a rider
    // heads for the gate after it.
    const int gates = gate_count_of(c);
    for (const course_span& s : c.placed) {
        // Takes the first gate at or after the start of the section. With gates 260 apart, a jump
        // starting 300 past the finish line gets gate 2, at 520. Gates wrapped to the start of the
        // lap have small distances and fail the test; if none passes, the next gate is the finish
        // line, 0.
        int next = 0;
        for (int g = 1; g < gates; ++g)
            if (gate_along(c, g) >= s.start) {
                next = g;
                break;
            }
        const course_point& p = c.line[index_at(c, s.start)];
        const place q = at_course(c, s.start + 4, -outward_sign(p) * (half + 5));
        text += format("[%f %f %f] %f %f", q.x, 0.0, q.z, 6.0, 0.5) + " " + std::to_string(next) +
                " -1 -1 -1 @objects/flag-calm.png @objects/flag-alert.png\n";
    }
    return text;
}

std::string cameras_text(const course& c) {
    const float half = c.design.width / 2;
    const int gates = gate_count_of(c);
    constexpr int cameras = 6;
    std::string text;
    for (int k = 0; k < cameras; ++k) {
        // Splits the lap, counted from the finish line, into equal stretches and puts a camera
        // halfway along each. For a lap of 2400, camera 0 is 200 past the line and camera 5 is
        // 2200 past it. The sum may exceed the lap length; index_at wraps it.
        const float along = finish_along + (k + 0.5f) * c.lap_length / cameras;
        const course_point& p = c.line[index_at(c, along)];
        const place q = at_course(c, along, -outward_sign(p) * (half + 24));
        // The gates this camera watches: those whose stretch it stands in.
        std::string watched = "gate";
        for (int g = 0; g < gates; ++g) {
            // Distance from the finish line to the gate. Adding a lap before the remainder keeps
            // it from going negative for gates that wrapped to the start of the lap.
            const float from = std::fmod(gate_along(c, g) - finish_along + c.lap_length, c.lap_length);
            // With a lap of 2600 and 10 gates, gate 2 lies 520 past the line; a stretch is about
            // 433 long, so camera 1 watches it. As there are at least 10 gates for 6 stretches, no
            // camera is left without one.
            if (int(from / (c.lap_length / cameras)) == k) {
                watched += ' ';
                watched += std::to_string(g);
            }
        }
        text += watched + "\nautofovsize 24\n" + format("addcamera %f %f %f\n", q.x, 12.0, q.z);
    }
    return text;
}
