// The HUD and title pictures: a small canvas with anti-aliased shapes
// (coverage from signed distances) and FreeType lettering, composited with
// the "over" rule, then encoded as PNG.
#include "tools/hud_images.h"

#include "tools/font_images.h"
#include "tools/png_encoder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

namespace {

// Draws four pictures in floating point and turns them into PNG members of a list. Geometry goes
// through signed-distance functions into canvas::shape, glyphs go through letter, and both end in
// canvas::blend, which mixes a colour into the pixel already there. Later drawing therefore covers
// earlier drawing, and each picture is built from back to front. One font face is shared by the
// lettered pictures, and letter sets its pixel size again on each call. add_hud_images finishes
// all the drawing before add_png encodes and appends anything.
constexpr double pi = std::numbers::pi;

struct rgba {
    double r, g, b, a;
};

// Row 0 is the top and y grows downward; pixel (x, y) starts at (y * width + x) * 4 in px,
// whatever channel count is exported later.
struct canvas {
    int width, height;
    std::vector<double> px;  // straight RGBA, 0..1
    canvas(int w, int h, rgba fill = {0, 0, 0, 0}) : width(w), height(h), px(std::size_t(w) * std::size_t(h) * 4) {
        for (int i = 0; i < w * h; ++i) {
            px[std::size_t(i) * 4 + 0] = fill.r;
            px[std::size_t(i) * 4 + 1] = fill.g;
            px[std::size_t(i) * 4 + 2] = fill.b;
            px[std::size_t(i) * 4 + 3] = fill.a;
        }
    }

    // Out-of-canvas pixels are dropped here, so callers such as letter need no clipping of their
    // own. As the stored colour is not multiplied by its alpha, the weighted sum is divided by the
    // resulting alpha. Half-covered red on a clear pixel gives alpha 0.5 and red 1 * 0.5 / 0.5 =
    // 1, so edges over transparency don't darken.
    void blend(int x, int y, const rgba& c, double coverage) {
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
        double* d = &px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        const double a = c.a * std::min(coverage, 1.0);
        const double out = a + d[3] * (1 - a);
        // A clear colour on a clear pixel would otherwise divide by zero.
        if (out <= 0) return;
        d[0] = (c.r * a + d[0] * d[3] * (1 - a)) / out;
        d[1] = (c.g * a + d[1] * d[3] * (1 - a)) / out;
        d[2] = (c.b * a + d[2] * d[3] * (1 - a)) / out;
        d[3] = out;
    }

    // Fills where the signed distance (pixels, negative inside) says, over
    // the box x0..x1, y0..y1; the colour may vary with the place.
    void shape(double x0, double y0, double x1, double y1, const std::function<double(double, double)>& distance,
               const std::function<rgba(double, double)>& colour) {
        // The box only limits the scan. The extra pixel on each side leaves room for the soft
        // edge, and a shape reaching further than that is cut off.
        const int ix0 = std::max(0, int(std::floor(x0)) - 1), iy0 = std::max(0, int(std::floor(y0)) - 1);
        const int ix1 = std::min(width - 1, int(std::ceil(x1)) + 1), iy1 = std::min(height - 1, int(std::ceil(y1)) + 1);
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                // Distance is measured at the pixel's centre: -0.5 or less covers it fully, 0
                // covers half and 0.5 or more nothing. This gives a one-pixel soft edge only if
                // the distance function is in pixels.
                const double coverage = std::clamp(0.5 - distance(cx, cy), 0.0, 1.0);
                if (coverage > 0) blend(x, y, colour(cx, cy), coverage);
            }
    }

    void shape(double x0, double y0, double x1, double y1, const std::function<double(double, double)>& distance,
               const rgba& c) {
        shape(x0, y0, x1, y1, distance, [&](double, double) { return c; });
    }

    // The source stride stays 4, so channels may be at most 4. With 3 the alpha is dropped without
    // being multiplied into the colour, which suits only an opaque canvas.
    std::vector<unsigned char> bytes(int channels) const {
        std::vector<unsigned char> out(std::size_t(width) * std::size_t(height) * std::size_t(channels));
        for (int i = 0; i < width * height; ++i)
            for (int k = 0; k < channels; ++k)
                out[std::size_t(i) * std::size_t(channels) + std::size_t(k)] =
                    static_cast<unsigned char>(std::lround(std::clamp(px[std::size_t(i) * 4 + std::size_t(k)], 0.0, 1.0) * 255));
        return out;
    }
};

// Negative between the radii, by the distance to the nearer rim: for radii 96 and 110, a point 100
// from the centre gives max(-4, -10) = -4.
double ring_distance(double x, double y, double cx, double cy, double r0, double r1) {
    const double d = std::hypot(x - cx, y - cy);
    return std::max(r0 - d, d - r1);
}

// Clamping t to the ends makes the caps round. The two ends must differ, since their squared
// distance is the divisor.
double segment_distance(double x, double y, double ax, double ay, double bx, double by, double half_width) {
    const double vx = bx - ax, vy = by - ay;
    const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(x - ax - t * vx, y - ay - t * vy) - half_width;
}

// Measures to a box shrunk by radius, then takes radius off again, which rounds the corners. For x
// 40..244, y 56..214 and radius 6, the middle of the left edge has qx = 102 - 96 = 6 and qy = -73,
// so the result is 6 + 0 - 6 = 0. The radius must fit within half the shorter side.
double rounded_box_distance(double x, double y, double x0, double y0, double x1, double y1, double radius) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

void disc(canvas& c, double cx, double cy, double r, const rgba& colour) {
    c.shape(cx - r, cy - r, cx + r, cy + r, [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; }, colour);
}

// width is the full thickness; the scan box grows by half of it to take in the round caps.
void segment(canvas& c, double ax, double ay, double bx, double by, double width, const rgba& colour) {
    const double h = width / 2;
    c.shape(std::min(ax, bx) - h, std::min(ay, by) - h, std::max(ax, bx) + h, std::max(ay, by) + h,
            [=](double x, double y) { return segment_distance(x, y, ax, ay, bx, by, h); }, colour);
}

void rounded_box(canvas& c, double x0, double y0, double x1, double y1, double radius, const rgba& colour) {
    c.shape(x0, y0, x1, y1, [=](double x, double y) { return rounded_box_distance(x, y, x0, y0, x1, y1, radius); },
            colour);
}

// ---- Lettering ----

// The width of the text in pixels at the face's size.
double text_width(FT_Face face, const std::string& text) {
    // Advances are in 64ths of a pixel. The face must already have its size set, and the loop
    // leaves the last loaded glyph in the face's slot.
    double w = 0;
    for (unsigned char ch : text)
        if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) w += double(face->glyph->advance.x) / 64;
    return w;
}

// Text of the given pixel size, its baseline at y, centred on x; with an
// outline when outline_width is above 0.
bool letter(canvas& c, FT_Face face, int size, const std::string& text, double x, double baseline, const rgba& colour,
            double outline_width = 0, const rgba& outline = {0, 0, 0, 1}) {
    // Must come before text_width, which measures at the face's current size.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) return false;
    double pen = x - text_width(face, text) / 2;
    // Each byte is looked up as one character code, so multi-byte text would come out as separate
    // characters.
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) return false;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        // bitmap_top counts upward from the baseline, hence the subtraction. The pen itself keeps
        // its fraction and is rounded only for placing, so rounding errors don't add up along the
        // text.
        const int left = int(std::lround(pen)) + g->bitmap_left, top = int(std::lround(baseline)) - g->bitmap_top;
        const int ow = int(std::ceil(outline_width));
        // Pass 0 lays the outline and pass 1 the glyph over it; without an outline only pass 1
        // runs.
        for (int pass = outline_width > 0 ? 0 : 1; pass < 2; ++pass)
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col) {
                    const double cover = bm.buffer[row * unsigned(bm.pitch) + col] / 255.0;
                    if (cover <= 0) continue;
                    if (pass == 1) {
                        c.blend(left + int(col), top + int(row), colour, cover);
                        continue;
                    }
                    // Stamps a faint disc around each glyph pixel. Overlapping stamps build up:
                    // with an opaque outline and full cover, two give 1 - 0.65 * 0.65 = 0.58 and
                    // five about 0.88, so the outline is dense near the letter and fades outward.
                    for (int dy = -ow; dy <= ow; ++dy)
                        for (int dx = -ow; dx <= ow; ++dx)
                            if (dx * dx + dy * dy <= ow * ow)
                                c.blend(left + int(col) + dx, top + int(row) + dy, outline, cover * 0.35);
                }
        pen += double(g->advance.x) / 64;
    }
    return true;
}

// ---- The pictures ----

// The dial's angle for an engine speed, clockwise from straight up, as the
// display turns its needle.
double dial_angle(double rpm) { return (rpm * 0.000046875 - 0.375) * 2 * pi; }

// Returns false as soon as a label fails, leaving the canvas partly drawn.
bool tachometer(FT_Face face, canvas& c) {
    const double cx = 128, cy = 128;
    // Bezel: a bright rim fading to a dark inner edge.
    c.shape(0, 0, 256, 256, [=](double x, double y) { return std::hypot(x - cx, y - cy) - 127; },
            [=](double x, double y) {
                const double t = std::clamp((y - 8) / 240, 0.0, 1.0);
                const double v = 0.75 - 0.45 * t;
                (void)x;
                return rgba{v, v, v + 0.03, 1};
            });
    // Radius 117 over the bezel's 127 leaves a rim ten pixels wide.
    c.shape(0, 0, 256, 256, [=](double x, double y) { return std::hypot(x - cx, y - cy) - 117; },
            [=](double x, double y) {
                const double d = std::hypot(x - cx, y - cy) / 117;
                const double v = 0.09 + 0.05 * (1 - d);
                return rgba{v, v, v * 1.15, 1};
            });
    // The red zone from 12000 to 16000.
    c.shape(0, 0, 256, 256,
            [=](double x, double y) {
                const double d = ring_distance(x, y, cx, cy, 96, 110);
                const double a = std::atan2(x - cx, cy - y);  // clockwise from up
                // These are 67.5 and 135 degrees. The jump of atan2 from pi to -pi lies straight
                // down, outside this range.
                const double a0 = dial_angle(12000), a1 = dial_angle(16000);
                // Multiplying the angle by the radius turns it into pixels of arc, as shape needs
                // for its soft edge.
                const double outside = std::max(a0 - a, a - a1) * std::hypot(x - cx, y - cy);
                return std::max(d, outside);
            },
            rgba{0.85, 0.08, 0.05, 1});
    // Steps are 500 rpm: even ones get long ticks, and those divisible by 4 a number. Step 24 is
    // 12000 rpm and is labelled 12.
    for (int step = 0; step <= 32; ++step) {
        const double rpm = step * 500.0, a = dial_angle(rpm);
        const bool major = step % 2 == 0;
        const double r0 = major ? 94 : 102, r1 = 112;
        // Angles run clockwise from up and y grows downward, so a point at radius r is (cx + r *
        // s, cy - r * k).
        const double s = std::sin(a), k = std::cos(a);
        const rgba ink = rpm >= 12000 ? rgba{1, 0.85, 0.8, 1} : rgba{0.95, 0.95, 0.95, 1};
        segment(c, cx + r0 * s, cy - r0 * k, cx + r1 * s, cy - r1 * k, major ? 3.5 : 2, ink);
        if (major && step % 4 == 0) {
            const std::string label = std::to_string(step / 2);
            const double r = 76;
            if (!letter(c, face, 20, label, cx + r * s, cy - r * k + 7, {0.95, 0.95, 0.95, 1})) return false;
        } else if (major) {
            const double r = 78;
            disc(c, cx + r * s, cy - r * k, 2, {0.7, 0.7, 0.7, 1});
        }
    }
    if (!letter(c, face, 11, "x1000 rpm", cx, cy + 72, {0.7, 0.7, 0.72, 1})) return false;
    // The gear window, the middle third.
    rounded_box(c, cx - 40, cy - 40, cx + 40, cy + 40, 10, {0.55, 0.55, 0.58, 1});
    // The outer box spans 88 to 168, just inside the middle third (85.3 to 170.7); this inset
    // leaves a frame three pixels wide.
    rounded_box(c, cx - 37, cy - 37, cx + 37, cy + 37, 8, {0.03, 0.03, 0.04, 1});
    return true;
}

// Cell n is at column n % 3, row n / 3. For n = 5, gear 6 is centred at x 213.3 and its baseline
// is 23 below the cell's centre, at 151.
bool gear_atlas(FT_Face face, canvas& c) {
    const double cell = 256.0 / 3;
    for (int n = 0; n < 9; ++n) {
        const double x = (n % 3 + 0.5) * cell, y = (n / 3 + 0.5) * cell;
        if (!letter(c, face, 64, std::to_string(n + 1), x, y + 23, {1, 0.78, 0.15, 1}, 2, {0, 0, 0, 1})) return false;
    }
    return true;
}

// Needs no font face and cannot fail, as it draws no text.
void pit_board(canvas& c) {
    // Shadow, frame, face; the shown part is v 0.1875 .. 0.875 (rows 48 .. 224).
    rounded_box(c, 38, 54, 254, 224, 10, {0, 0, 0, 0.35});
    // Set four pixels up and left of the shadow, which stays visible along the right and bottom
    // down to row 224.
    rounded_box(c, 34, 50, 250, 220, 10, {0.12, 0.12, 0.14, 1});
    c.shape(40, 56, 244, 214, [](double x, double y) { return rounded_box_distance(x, y, 40, 56, 244, 214, 6); },
            [](double, double y) {
                const double t = (y - 56) / 158;
                return rgba{0.97 - 0.06 * t, 0.95 - 0.07 * t, 0.86 - 0.08 * t, 1};
            });
    // A red band at the top, above the number line, and bolts in the corners.
    c.shape(40, 56, 244, 62, [](double x, double y) { return rounded_box_distance(x, y, 40, 56, 244, 62, 2); },
            rgba{0.78, 0.1, 0.08, 1});
    // Seven pixels in from the face's edges, the upper pair seven below the red band's end at 62.
    for (double x : {47.0, 237.0})
        for (double y : {69.0, 207.0}) disc(c, x, y, 2.5, {0.35, 0.35, 0.38, 1});
}

// The weights add up to 1, so the crest stays within amplitude of base: 304 to 356 for base 330
// and amplitude 26. The second, shorter wave breaks up the regular rhythm.
double hill(double x, double base, double amplitude, double wave, double phase) {
    return base - amplitude * (0.6 * std::sin(x / wave + phase) + 0.4 * std::sin(x / (wave * 0.43) + 2.1 * phase));
}

bool title(FT_Face face, canvas& c) {
    const int w = c.width, h = c.height;
    for (int y = 0; y < h; ++y) {
        const double t = double(y) / h;
        // Dusk: deep blue above, warm orange at the horizon.
        const double k = std::clamp((t - 0.1) / 0.55, 0.0, 1.0);
        // k is 0 down to about row 51 and 1 from about row 333. Squaring it holds the warm colours
        // back until near the horizon.
        const rgba sky = {0.08 + 0.9 * k * k, 0.12 + 0.45 * k * k, 0.32 - 0.1 * k, 1};
        for (int x = 0; x < w; ++x) c.blend(x, y, sky, 1);
    }
    // Drawn before the hills so that the first ridge, whose crest here is near row 316, hides its
    // lower part.
    disc(c, 700, 300, 46, {1, 0.85, 0.55, 1});
    const struct {
        double base, amplitude, wave, phase;
        rgba colour;
    } layers[] = {
        {330, 26, 90, 0.3, {0.36, 0.22, 0.16, 1}},
        {370, 20, 70, 1.7, {0.46, 0.28, 0.16, 1}},
        {420, 16, 55, 2.9, {0.55, 0.35, 0.19, 1}},
    };
    // Each layer fills down to the bottom edge, so the list must run from far to near.
    for (const auto& l : layers)
        for (int x = 0; x < w; ++x) {
            const double top = hill(x, l.base, l.amplitude, l.wave, l.phase);
            // The row holding the crest is partly covered: for top = 316.3, row 315 gets 0, row
            // 316 gets 0.7 and row 317 gets 1.
            for (int y = std::max(0, int(top) - 1); y < h; ++y) c.blend(x, y, l.colour, std::clamp(y + 1 - top, 0.0, 1.0));
        }
    // A rutted track winding over the nearest hill.
    for (int x = 0; x < w; ++x) {
        const double y = 455 + 18 * std::sin(x / 120.0) + 6 * std::sin(x / 37.0);
        for (int dy = -9; dy <= 9; ++dy) {
            // The outer three rows on each side are darker, forming the track's edges; the sine
            // adds ripples between them.
            const double shade = std::abs(dy) > 6 ? 0.28 : 0.38 + 0.04 * std::sin(x * 0.7 + dy);
            c.blend(x, int(y) + dy, {shade + 0.1, shade, shade * 0.7, 1}, 1);
        }
    }
    if (!letter(c, face, 100, "BROVARRA", w / 2.0, 222, {1, 0.97, 0.9, 1}, 5, {0.05, 0.03, 0.02, 1})) return false;
    // Runs from 222 to 802, within the middle two thirds of the width (about 171 to 853).
    segment(c, w / 2.0 - 290, 256, w / 2.0 + 290, 256, 4, {0.95, 0.45, 0.1, 1});
    return letter(c, face, 30, "OFF-ROAD MOTORCYCLE RACING", w / 2.0, 298, {1, 0.92, 0.8, 1}, 2, {0.1, 0.05, 0.02, 1});
}

// An empty string from encode_png counts as failure, and then nothing is appended for this
// picture.
bool add_png(std::vector<data_member>& members, const char* name, const canvas& c, int channels) {
    std::string png = encode_png(c.width, c.height, channels, c.bytes(channels));
    if (png.empty()) {
        std::fprintf(stderr, "Can't make the picture %s\n", name);
        return false;
    }
    members.push_back({name, std::move(png)});
    return true;
}

}  // namespace

bool add_hud_images(std::vector<data_member>& members) {
    face_handle f;
    if (!open_game_face(f)) return false;
    // The title starts opaque black because it is exported without alpha; the others start clear
    // and keep their transparency.
    canvas tach(256, 256), gears(256, 256), board(256, 256), splash(1024, 512, {0, 0, 0, 1});
    if (!tachometer(f.face, tach) || !gear_atlas(f.face, gears) || !title(f.face, splash)) {
        std::fprintf(stderr, "Can't letter the HUD pictures\n");
        return false;
    }
    pit_board(board);
    // Stops at the first failure, with pictures appended before it still in members; a lettering
    // failure above returns before any is added.
    return add_png(members, "tach.png", tach, 4) && add_png(members, "shifter.png", gears, 4) &&
           add_png(members, "pitboard.png", board, 4) && add_png(members, "title.png", splash, 3);
}
