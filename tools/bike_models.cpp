// Building the default bike and rider models from the model builder's
// primitives and writing them as ZQ text.
#include "tools/bike_models.h"

#include "sim/bike_info.h"
#include "tools/bike_skins.h"
#include "tools/model_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace zq_build;

// ---- Materials ----

constexpr material plastic{24, 1, {0.30f, 0.30f, 0.30f}};
constexpr material painted{40, 1, {0.50f, 0.50f, 0.50f}};
constexpr material bare_metal{64, 1, {0.80f, 0.80f, 0.80f}};
constexpr material rubber{6, 1, {0.05f, 0.05f, 0.05f}};
constexpr material fabric{4, 1, {0.06f, 0.06f, 0.06f}};
constexpr material helmet_paint{48, 1, {0.60f, 0.60f, 0.60f}};
constexpr material chrome{-1, 0.35f, {1, 1, 1}};
constexpr material gloss{-1, 0.12f, {1, 1, 1}};
constexpr material lens_gloss{-1, 0.5f, {0.8f, 0.9f, 1.0f}};

// ---- Rider bones ----

constexpr int rider_bone_count = max_bones;
enum rider_bone { left_forearm, right_forearm, left_upper_arm, right_upper_arm, left_shin, right_shin, left_thigh, right_thigh, pelvis };

bone_weights on_bone(int b) {
    bone_weights w{};
    w[static_cast<size_t>(b)] = 1.0f;
    return w;
}

// A joint's ring follows both bones half each, so the skin bends without a gap.
bone_weights between_bones(int a, int b) {
    bone_weights w{};
    w[static_cast<size_t>(a)] = 0.5f;
    w[static_cast<size_t>(b)] = 0.5f;
    return w;
}

// ---- Texture areas ----

uv_area area(texel_rect r, int size) {
    const float s = static_cast<float>(size);
    return {(r.x + 1.5f) / s, 1.0f - (r.y + r.h - 1.5f) / s, (r.x + r.w - 1.5f) / s, 1.0f - (r.y + 1.5f) / s};
}

uv_area bike_area(bike_swatch s) { return area(bike_swatch_rect(s), bike_skin_size); }

// ---- The bikes ----

// What sets a part-file prefix's models apart: the engine (two-strokes have
// a finned cylinder and an expansion chamber), the frame (steel tubes or
// aluminium spars, by brand) and the shape of the shrouds (by model year).
struct bike_style {
    bool four_stroke;
    bool small;
    bool spar_frame;
    int era;
};

bike_style style_of(const bike_info& info, std::string_view prefix) {
    std::string_view engine = info.engine_class;
    size_t i = prefix.find_first_not_of("0123456789");
    std::string_view brand = i == std::string_view::npos ? std::string_view() : prefix.substr(i, 2);
    size_t v = prefix.rfind('v');
    int year = v != std::string_view::npos && v + 5 == prefix.size() ? std::atoi(std::string(prefix.substr(v + 1)).c_str()) : 0;
    bike_style s;
    s.four_stroke = engine == "450f" || engine == "250f";
    s.small = engine == "125" || engine == "50";
    s.spar_frame = s.four_stroke && brand != "tr" && brand != "sp";
    s.era = year == 0 ? 0 : year <= 2014 ? 1 : 2;
    return s;
}

// Body-frame geometry shared by the parts: the rest positions of the
// definition turned into each body's coordinates.
struct bike_geometry {
    vec3 head;       // steering anchor, frame coordinates
    vec3 pivot;      // swingarm pivot, frame coordinates
    vec3 steer;      // steering axis, up
    vec3 ahead;      // square to the axis, forward and up
    vec3 front_axle_upper, front_axle_lower;  // in fork upper, fork lower coordinates
    vec3 upper_to_lower;                      // fork lower origin in fork upper coordinates
    vec3 swingarm_pivot, rear_axle;           // swingarm coordinates
};

bike_geometry geometry_of(const bike_info& info) {
    bike_geometry g;
    const vec3 frame = from(info.frame_position), upper = from(info.fork_upper_position), lower = from(info.fork_lower_position);
    const vec3 swingarm = from(info.swingarm_position);
    g.head = upper - frame;
    g.pivot = from(info.swingarm_pivot) - frame;
    g.steer = normalised(upper - lower);
    g.ahead = {0, g.steer.z, -g.steer.y};
    g.front_axle_upper = from(info.front_wheel.centre) - upper;
    g.front_axle_lower = from(info.front_wheel.centre) - lower;
    g.upper_to_lower = lower - upper;
    g.swingarm_pivot = from(info.swingarm_pivot) - swingarm;
    g.rear_axle = from(info.rear_wheel.centre) - swingarm;
    return g;
}

// The side view of the frame body into the graphics area of the bike skin.
uv side_view(vec3 p) {
    const uv_area a = area(bike_side_graphics, bike_skin_size);
    float s = std::clamp((p.z - side_view_z0) / (side_view_z1 - side_view_z0), 0.0f, 1.0f);
    float t = std::clamp((p.y - side_view_y0) / (side_view_y1 - side_view_y0), 0.0f, 1.0f);
    return at(a, s, t);
}

// Profiles in the side view: a = z, b = y.
std::function<vec3(point2)> side_plane(float x, float yaw = 0, float z_centre = 0) {
    return [=](point2 p) { return vec3{x + yaw * (p.a - z_centre), p.b, p.a}; };
}

// Maps a side-view profile's bounding box onto a swatch.
std::function<uv(vec3)> side_swatch(const uv_area& a, float z0, float z1, float y0, float y1) {
    return [=](vec3 p) { return at(a, std::clamp((p.z - z0) / (z1 - z0), 0.0f, 1.0f), std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

void frame_tubes(model_builder& b, const bike_geometry& g, const bike_style& s) {
    const uv_area frame = bike_area(bike_swatch::frame);
    const vec3 head_low = g.head + g.steer * -0.34f, head_top = g.head + g.steer * 0.10f;
    rod(b, painted, {g.head + g.steer * -0.38f, head_top}, 0.11f, frame, {.sides = 10, .cap_start = true, .cap_end = true});
    for (float x : {-1.0f, 1.0f}) {
        if (s.spar_frame) {
            // Twin spars of tall oval section from the head to below the pivot.
            std::vector<ring> spar;
            for (auto [p, ry] : {std::pair{g.head + g.steer * -0.12f + vec3{x * 0.08f, 0, 0}, 0.12f},
                                 std::pair{vec3{x * 0.26f, 0.62f, -0.95f}, 0.15f}, std::pair{vec3{x * 0.33f, 0.38f, -0.30f}, 0.15f},
                                 std::pair{vec3{x * 0.33f, 0.02f, 0.28f}, 0.14f}, std::pair{vec3{x * 0.31f, -0.42f, 0.42f}, 0.12f},
                                 std::pair{vec3{x * 0.28f, -0.62f, 0.38f}, 0.08f}})
                spar.push_back({p, 0.055f, ry, b.weights});
            tube(b, painted, spar, frame, {.sides = 8, .cap_end = true});
        } else {
            rod(b, painted,
                {head_top + vec3{0, -0.05f, 0.05f}, vec3{x * 0.05f, 0.80f, -0.95f}, vec3{x * 0.22f, 0.50f, -0.35f},
                 vec3{x * 0.28f, 0.15f, 0.25f}, vec3{x * 0.28f, -0.55f, 0.45f}},
                0.058f, frame, {.sides = 8});
        }
        // Cradle under the engine.
        rod(b, painted,
            {head_low, vec3{0, 0.0f, -1.10f}, vec3{x * 0.06f, -0.45f, -0.98f}, vec3{x * 0.14f, -0.72f, -0.80f},
             vec3{x * 0.15f, -0.93f, -0.40f}, vec3{x * 0.16f, -0.93f, 0.15f}, vec3{x * 0.26f, -0.62f, 0.40f}},
            0.05f, frame, {.sides = 8});
        // Subframe under the seat.
        rod(b, painted, {vec3{x * 0.31f, 0.30f, 0.05f}, vec3{x * 0.24f, 0.78f, 1.30f}, vec3{x * 0.20f, 0.84f, 2.05f}}, 0.04f, frame,
            {.sides = 6, .cap_end = true});
        rod(b, painted, {vec3{x * 0.30f, -0.25f, 0.45f}, vec3{x * 0.24f, 0.74f, 1.45f}}, 0.035f, frame, {.sides = 6});
        // Foot peg on its bracket.
        axis_box(b, bare_metal, {x * 0.52f, -0.557f, 0.584f}, {0.13f, 0.035f, 0.07f}, bike_area(bike_swatch::peg));
        axis_box(b, painted, {x * 0.34f, -0.54f, 0.55f}, {0.06f, 0.07f, 0.09f}, frame);
    }
    // Swingarm pivot bolt.
    rod(b, bare_metal, {g.pivot + vec3{-0.36f, 0, 0}, g.pivot + vec3{0.36f, 0, 0}}, 0.05f, bike_area(bike_swatch::handlebar),
        {.sides = 8, .cap_start = true, .cap_end = true});
}

void engine(model_builder& b, const bike_style& s) {
    const uv_area cases = bike_area(bike_swatch::engine), cover = bike_area(bike_swatch::engine_cover);
    const float width = s.four_stroke ? 0.27f : 0.24f;
    slab(b, painted,
         {{{-0.78f, -0.42f}, {-0.60f, -0.84f}, {-0.10f, -0.90f}, {0.40f, -0.62f}, {0.42f, -0.18f}, {0.05f, -0.02f}, {-0.48f, -0.06f}},
          side_plane(0),
          width,
          0.05f,
          side_swatch(cases, -0.78f, 0.42f, -0.90f, -0.02f)});
    // Clutch cover on the right, ignition cover on the left.
    rod(b, painted, {vec3{width - 0.02f, -0.45f, -0.20f}, vec3{width + 0.06f, -0.45f, -0.20f}}, 0.27f, cover,
        {.sides = 14, .cap_end = true});
    rod(b, painted, {vec3{-width + 0.02f, -0.48f, -0.05f}, vec3{-width - 0.05f, -0.48f, -0.05f}}, 0.21f, cover,
        {.sides = 12, .cap_end = true});
    axis_box(b, painted, {-0.30f, -0.35f, 0.25f}, {0.03f, 0.13f, 0.13f}, cover);  // sprocket cover
    const float tilt = 0.26f;  // the cylinder leans forward
    const vec3 up{0, std::cos(tilt), -std::sin(tilt)}, back{0, std::sin(tilt), std::cos(tilt)};
    const float bore = s.small ? 0.16f : 0.19f;
    if (s.four_stroke) {
        box(b, painted, {0, 0.12f, -0.52f}, x_axis, up, back, {bore, 0.28f, bore}, bike_area(bike_swatch::cylinder));
        box(b, painted, {0, 0.50f, -0.64f}, x_axis, up, back, {0.24f, 0.13f, 0.24f}, cases);
        box(b, painted, {0, 0.66f, -0.68f}, x_axis, up, back, {0.17f, 0.04f, 0.18f}, cover);
    } else {
        box(b, painted, {0, 0.10f, -0.50f}, x_axis, up, back, {bore, 0.30f, bore}, bike_area(bike_swatch::cylinder));
        box(b, painted, {0, 0.44f, -0.60f}, x_axis, up, back, {bore + 0.02f, 0.06f, bore + 0.02f}, cases);
        // Kick-starter on the right.
        beam(b, bare_metal, {width + 0.08f, -0.30f, 0.25f}, {width + 0.10f, -0.05f, 0.62f}, 0.02f, 0.03f,
             bike_area(bike_swatch::handlebar));
    }
    axis_box(b, painted, {0, 0.22f, -0.12f}, {0.10f, 0.10f, 0.14f}, cases);  // carburettor
    axis_box(b, plastic, {0, -0.95f, -0.28f}, {0.20f, 0.025f, 0.50f}, bike_area(bike_swatch::airbox));  // skid plate
}

void exhaust(model_builder& b, const bike_style& s) {
    const uv_area pipe = bike_area(bike_swatch::header_pipe), silencer = bike_area(bike_swatch::silencer);
    std::vector<ring> header;
    auto add = [&](vec3 p, float r) { header.push_back({p, r, r, b.weights}); };
    if (s.four_stroke) {
        for (vec3 p : {vec3{0.05f, 0.48f, -0.80f}, vec3{0.12f, 0.30f, -0.96f}, vec3{0.24f, 0.02f, -0.93f}, vec3{0.33f, -0.22f, -0.65f},
                       vec3{0.37f, -0.26f, -0.15f}, vec3{0.37f, -0.05f, 0.35f}, vec3{0.39f, 0.28f, 0.85f}, vec3{0.40f, 0.38f, 1.02f}})
            add(p, 0.07f);
    } else {
        // The expansion chamber swells under the shroud and narrows again.
        add({0.02f, 0.10f, -0.78f}, 0.07f);
        add({0.06f, -0.12f, -0.98f}, 0.09f);
        add({0.16f, -0.42f, -0.92f}, 0.13f);
        add({0.29f, -0.52f, -0.55f}, 0.16f);
        add({0.37f, -0.40f, -0.05f}, 0.15f);
        add({0.38f, -0.05f, 0.40f}, 0.10f);
        add({0.39f, 0.25f, 0.80f}, 0.06f);
        add({0.40f, 0.38f, 1.02f}, 0.05f);
    }
    tube(b, painted, header, pipe, {.sides = 10});
    const float r = s.four_stroke ? 0.14f : 0.12f;
    std::vector<ring> can = {{{0.40f, 0.37f, 0.95f}, r * 0.7f, r * 0.7f, b.weights},
                             {{0.41f, 0.42f, 1.10f}, r, r, b.weights},
                             {{0.44f, 0.60f, 2.00f}, r, r, b.weights},
                             {{0.445f, 0.62f, 2.10f}, r * 0.8f, r * 0.8f, b.weights}};
    for (const material& m : {bare_metal, chrome}) tube(b, m, can, silencer, {.sides = 12, .cap_end = true});
}

// Convex side profiles (z, y) of the plastics.
const std::vector<point2> tank_profile = {{-1.28f, 0.80f}, {-1.12f, 1.12f}, {-0.55f, 1.24f}, {-0.02f, 1.18f},
                                          {0.08f, 0.96f},  {-0.25f, 0.60f}, {-0.95f, 0.55f}};
const std::vector<point2> shroud_profiles[3] = {
    {{-1.40f, 0.70f}, {-1.18f, 1.06f}, {-0.55f, 1.06f}, {-0.30f, 0.80f}, {-0.45f, 0.30f}, {-1.00f, 0.20f}, {-1.32f, 0.38f}},
    {{-1.42f, 0.72f}, {-1.15f, 1.08f}, {-0.35f, 1.04f}, {-0.10f, 0.78f}, {-0.35f, 0.25f}, {-1.05f, 0.14f}, {-1.36f, 0.36f}},
    {{-1.45f, 0.66f}, {-1.10f, 1.10f}, {-0.30f, 1.02f}, {0.05f, 0.70f}, {-0.45f, 0.18f}, {-1.20f, 0.20f}},
};
const std::vector<point2> seat_profile = {{-0.15f, 1.10f}, {0.05f, 1.25f}, {1.00f, 1.30f}, {2.00f, 1.26f},
                                          {2.08f, 1.14f},  {1.00f, 1.04f}, {0.00f, 0.98f}};
const std::vector<point2> side_panel_outline = {{0.05f, 0.99f}, {1.40f, 1.04f}, {1.35f, 0.36f}, {0.42f, 0.25f}};
const std::vector<point2> fender_profile = {{1.25f, 0.98f}, {2.20f, 1.05f}, {2.90f, 1.15f},
                                            {2.95f, 1.07f}, {2.20f, 0.84f}, {1.25f, 0.80f}};

void bodywork(model_builder& b, const bike_style& s) {
    for (const material& m : {plastic, gloss}) {
        slab(b, m, {tank_profile, side_plane(0), 0.34f, 0.10f, side_view});
        for (float x : {-1.0f, 1.0f})
            slab(b, m, {shroud_profiles[s.era], side_plane(x * 0.41f, -x * 0.12f, -0.8f), 0.025f, 0.015f, side_view});
        slab(b, m, {fender_profile, side_plane(0), 0.28f, 0.06f, side_view});
    }
    slab(b, fabric, {seat_profile, side_plane(0), 0.23f, 0.07f, side_swatch(bike_area(bike_swatch::seat), -0.15f, 2.08f, 0.98f, 1.30f)});
    axis_box(b, plastic, {0, 0.55f, 0.75f}, {0.26f, 0.22f, 0.45f}, bike_area(bike_swatch::airbox));
    // Side panels under the seat: the ground of the side number plates.
    for (float x : {-1.0f, 1.0f})
        slab(b, plastic, {side_panel_outline, side_plane(x * 0.33f), 0.02f, 0.012f, side_swatch(bike_area(bike_swatch::number_plate), 0, 1.4f, 0.25f, 1.04f)});
    // Radiators behind the shrouds, front edges turned out.
    for (float x : {-1.0f, 1.0f}) {
        vec3 az = normalised(vec3{-x * 0.17f, 0, 1});
        box(b, painted, {x * 0.31f, 0.44f, -0.95f}, normalised(cross(y_axis, az)), y_axis, az, {0.05f, 0.36f, 0.25f},
            bike_area(bike_swatch::radiator));
    }
    // The shock behind the engine, with its reservoir.
    rod(b, painted, {vec3{0, 0.72f, 0.42f}, vec3{0, -0.52f, 0.80f}}, 0.12f, bike_area(bike_swatch::spring),
        {.sides = 10, .cap_start = true, .cap_end = true});
    rod(b, painted, {vec3{0.13f, 0.64f, 0.46f}, vec3{0.13f, 0.30f, 0.56f}}, 0.06f, bike_area(bike_swatch::engine_cover),
        {.sides = 8, .cap_start = true, .cap_end = true});
    // Brake pedal on the right, gear lever on the left.
    beam(b, bare_metal, {0.44f, -0.58f, 0.50f}, {0.44f, -0.66f, 0.05f}, 0.02f, 0.03f, bike_area(bike_swatch::handlebar));
    beam(b, bare_metal, {-0.44f, -0.50f, 0.48f}, {-0.44f, -0.42f, 0.08f}, 0.02f, 0.025f, bike_area(bike_swatch::handlebar));
}

model_builder frame_model(const bike_info& info, const bike_style& s, float detail) {
    model_builder b;
    b.detail = detail;
    const bike_geometry g = geometry_of(info);
    frame_tubes(b, g, s);
    engine(b, s);
    exhaust(b, s);
    bodywork(b, s);
    return b;
}

// A point of the fork bodies: along the steering axis, ahead of it, and across.
vec3 fork_point(const bike_geometry& g, float along, float ahead, float x) { return vec3{x, 0, 0} + g.steer * along + g.ahead * ahead; }

constexpr float fork_tube_offset = 0.07f;  // fork tubes ahead of the steering axis

// The front plate, curved back round the fork tubes at its sides: a 4 x 6
// grid of points half_width across and half_height along the fork, ahead of
// the steering axis by ahead in the middle.
std::function<vec3(int, int)> front_plate_point(const bike_geometry& g, float half_width, float half_height, float ahead) {
    return [=](int i, int j) {
        float x = (-1.0f + 2.0f * j / 6) * half_width, up = -1.0f + 2.0f * i / 4;
        return fork_point(g, 0.05f + up * half_height, ahead - 0.10f * (x / 0.38f) * (x / 0.38f), x);
    };
}

model_builder fork_upper_model(const bike_info& info, float detail) {
    model_builder b;
    b.detail = detail;
    const bike_geometry g = geometry_of(info);
    const float leg = info.fork_leg_spacing / 2;
    const uv_area alloy = bike_area(bike_swatch::swingarm), bar = bike_area(bike_swatch::handlebar);
    // Clamps and stem.
    for (float along : {0.42f, -0.40f})
        box(b, painted, fork_point(g, along, fork_tube_offset, 0), x_axis, g.steer, g.ahead * -1.0f, {leg + 0.14f, 0.05f, 0.15f}, alloy);
    rod(b, bare_metal, {fork_point(g, -0.45f, 0, 0), fork_point(g, 0.47f, 0, 0)}, 0.05f, bar, {.sides = 8});
    // Outer fork tubes, capped at the top.
    for (float x : {-leg, leg}) {
        std::vector<ring> outer = {{fork_point(g, 0.52f, fork_tube_offset, x), 0.085f, 0.085f, b.weights},
                                   {fork_point(g, 0.46f, fork_tube_offset, x), 0.098f, 0.098f, b.weights},
                                   {fork_point(g, -1.08f, fork_tube_offset, x), 0.098f, 0.098f, b.weights},
                                   {fork_point(g, -1.15f, fork_tube_offset, x), 0.106f, 0.106f, b.weights}};
        tube(b, painted, outer, bike_area(bike_swatch::fork_outer), {.sides = 12, .cap_start = true, .cap_end = true, .up_hint = x_axis});
    }
    // Bar risers, the bar from grip to grip, the cross-bar pad and grips.
    const float (&grip)[3] = info.grip_points[1];
    for (float x : {-0.13f, 0.13f}) {
        rod(b, bare_metal, {fork_point(g, 0.46f, fork_tube_offset * 0.3f, x), vec3{x, 0.76f, 0.47f}}, 0.05f, bar, {.sides = 8});
        axis_box(b, bare_metal, {x, 0.78f, 0.48f}, {0.05f, 0.05f, 0.06f}, alloy);
    }
    std::vector<ring> handlebar;
    for (float side : {-1.0f, 1.0f}) {
        std::vector<vec3> half = {{0, 0.80f, 0.50f}, {0.25f, 0.82f, 0.52f}, {0.45f, 0.98f, 0.60f}, {0.80f, grip[1] - 0.025f, grip[2] - 0.03f},
                                  {grip[0], grip[1], grip[2]}, {grip[0] + 0.10f, grip[1] + 0.005f, grip[2] + 0.007f}};
        if (side < 0) std::reverse(half.begin(), half.end());
        for (vec3 p : half)
            if (side < 0 || p.x > 0) handlebar.push_back({{side * p.x, p.y, p.z}, 0.045f, 0.045f, b.weights});
    }
    tube(b, bare_metal, handlebar, bar, {.sides = 8, .cap_start = true, .cap_end = true});
    rod(b, fabric, {vec3{-0.30f, 0.97f, 0.59f}, vec3{0.30f, 0.97f, 0.59f}}, 0.075f, bike_area(bike_swatch::bar_pad),
        {.sides = 10, .cap_start = true, .cap_end = true, .up_hint = z_axis});
    for (float side : {-1.0f, 1.0f}) {
        rod(b, rubber, {vec3{side * 0.84f, grip[1] - 0.02f, grip[2] - 0.028f}, vec3{side * (grip[0] + 0.10f), grip[1] + 0.005f, grip[2] + 0.007f}},
            0.07f, bike_area(bike_swatch::rubber), {.sides = 10, .cap_start = true, .cap_end = true});
        // Lever reaching forward and out from its perch.
        vec3 perch{side * 0.78f, grip[1] - 0.01f, grip[2] - 0.06f};
        axis_box(b, painted, perch, {0.05f, 0.05f, 0.05f}, bike_area(bike_swatch::engine_cover));
        beam(b, bare_metal, perch, perch + vec3{side * 0.32f, -0.06f, -0.22f}, 0.025f, 0.015f, bar);
    }
    axis_box(b, painted, {0.70f, grip[1] + 0.04f, grip[2] - 0.02f}, {0.06f, 0.05f, 0.06f}, bike_area(bike_swatch::caliper));
    // Front fender over the wheel, held under the lower clamp.
    const vec3 wheel = g.front_axle_upper;
    const float radius = 1.31f, half_width = 0.27f;
    const uv_area fender = bike_area(bike_swatch::fender);
    auto fender_point = [&](int i, int j) {
        double angle = (-30.0 + 100.0 * i / 12) * pi / 180;
        float across = -1.0f + 2.0f * j / 6;
        float r = radius - 0.07f * across * across;
        float w = half_width * (i > 9 ? 1.0f - 0.12f * (i - 9) : 1.0f);
        return wheel + vec3{across * w, r * static_cast<float>(std::cos(angle)), -r * static_cast<float>(std::sin(angle))};
    };
    for (const material& m : {plastic, gloss})
        sheet(b, m,
              {12, 6, fender_point, [&](int i, int j) { return at(fender, j / 6.0f, i / 12.0f); },
               [&](int i, int j) { return normalised(fender_point(i, j) - (wheel + vec3{fender_point(i, j).x, 0, 0})); }, 0.015f});
    beam(b, plastic, fork_point(g, -0.42f, fork_tube_offset, 0), wheel + vec3{0, radius - 0.02f, -0.28f}, 0.12f, 0.05f,
         bike_area(bike_swatch::airbox));
    // The front plate's ground, behind the number.
    const uv_area plate = bike_area(bike_swatch::number_plate);
    sheet(b, plastic,
          {4, 6, front_plate_point(g, 0.42f, 0.40f, 0.345f), [&](int i, int j) { return at(plate, j / 6.0f, i / 4.0f); },
           [&](int, int) { return g.ahead; }, 0.012f});
    return b;
}

model_builder fork_lower_model(const bike_info& info, float detail) {
    model_builder b;
    b.detail = detail;
    const bike_geometry g = geometry_of(info);
    const float leg = info.fork_leg_spacing / 2;
    const vec3 axle = g.front_axle_lower;
    const float axle_along = dot(axle, g.steer), axle_ahead = dot(axle, g.ahead);
    for (float x : {-leg, leg}) {
        std::vector<ring> inner = {{fork_point(g, 0.65f, fork_tube_offset, x), 0.078f, 0.078f, b.weights},
                                   {fork_point(g, axle_along + 0.20f, fork_tube_offset, x), 0.078f, 0.078f, b.weights}};
        for (const material& m : {bare_metal, chrome})
            tube(b, m, inner, bike_area(bike_swatch::fork_inner), {.sides = 12, .up_hint = x_axis});
        box(b, painted, fork_point(g, axle_along + 0.05f, (fork_tube_offset + axle_ahead) / 2, x), x_axis, g.steer, g.ahead * -1.0f,
            {0.075f, 0.20f, 0.11f}, bike_area(bike_swatch::swingarm));
        // Guard in front of the slider.
        box(b, plastic, fork_point(g, axle_along + 0.62f, fork_tube_offset + 0.11f, x), x_axis, g.steer, g.ahead * -1.0f,
            {0.085f, 0.36f, 0.03f}, bike_area(bike_swatch::plastic));
    }
    rod(b, bare_metal, {axle + vec3{-leg - 0.08f, 0, 0}, axle + vec3{leg + 0.08f, 0, 0}}, 0.04f, bike_area(bike_swatch::handlebar),
        {.sides = 8, .cap_start = true, .cap_end = true});
    // Brake caliper behind the disc on the left, on its bracket.
    const vec3 caliper = axle + normalised(vec3{0, 0.35f, 0.94f}) * 0.42f + vec3{-0.19f, 0, 0};
    box(b, painted, caliper, x_axis, y_axis, z_axis, {0.06f, 0.10f, 0.10f}, bike_area(bike_swatch::caliper));
    beam(b, painted, fork_point(g, axle_along + 0.05f, axle_ahead, -leg), caliper, 0.03f, 0.05f, bike_area(bike_swatch::swingarm));
    return b;
}

model_builder swingarm_model(const bike_info& info, float detail) {
    model_builder b;
    b.detail = detail;
    const bike_geometry g = geometry_of(info);
    const vec3 pivot = g.swingarm_pivot, axle = g.rear_axle;
    const vec3 along = normalised(axle - pivot), up = cross(along, x_axis);
    const float half = info.frame_size[0] / 2;
    const uv_area alloy = bike_area(bike_swatch::swingarm);
    rod(b, painted, {pivot + vec3{-half + 0.06f, 0, 0}, pivot + vec3{half - 0.06f, 0, 0}}, 0.08f, alloy,
        {.sides = 10, .cap_start = true, .cap_end = true});
    for (float x : {-1.0f, 1.0f}) {
        std::vector<ring> arm = {{pivot + vec3{x * (half - 0.10f), 0, 0} + along * 0.05f, 0.05f, 0.13f, b.weights},
                                 {pivot + vec3{x * (half - 0.02f), 0, 0} + along * 0.45f, 0.05f, 0.12f, b.weights},
                                 {axle + vec3{x * (half - 0.02f), 0, 0} - along * 0.30f, 0.05f, 0.09f, b.weights},
                                 {axle + vec3{x * (half - 0.02f), 0, 0} + along * 0.18f, 0.05f, 0.08f, b.weights}};
        tube(b, painted, arm, alloy, {.sides = 8, .cap_start = true, .cap_end = true});
        box(b, painted, axle + vec3{x * (half - 0.02f), 0, 0}, x_axis, up, along, {0.065f, 0.09f, 0.14f}, bike_area(bike_swatch::engine_cover));
    }
    box(b, painted, pivot + along * 0.42f, x_axis, up, along, {half - 0.04f, 0.06f, 0.07f}, alloy);
    rod(b, bare_metal, {axle + vec3{-half - 0.08f, 0, 0}, axle + vec3{half + 0.08f, 0, 0}}, 0.04f, bike_area(bike_swatch::handlebar),
        {.sides = 8, .cap_start = true, .cap_end = true});
    // Linkage under the arm near the pivot.
    axis_box(b, painted, {0, -0.25f, -0.45f}, {0.08f, 0.08f, 0.14f}, alloy);
    beam(b, painted, {0, -0.25f, -0.45f}, {0, -0.40f, -0.85f}, 0.04f, 0.04f, alloy);
    // Chain runs on the left from the gearbox sprocket to the wheel's.
    const vec3 sprocket = from(info.frame_position) - from(info.swingarm_position) + vec3{-0.30f, -0.35f, 0.25f};
    const vec3 wheel_sprocket_centre = axle + vec3{-0.30f, 0, 0};
    for (float side : {-1.0f, 1.0f})
        beam(b, painted, sprocket + up * (0.12f * side), wheel_sprocket_centre + up * (0.42f * side),
             0.025f, 0.025f, bike_area(bike_swatch::chain));
    beam(b, plastic, axle - along * 1.05f - up * 0.25f + vec3{-half + 0.08f, 0, 0}, axle - along * 0.65f - up * 0.30f + vec3{-half + 0.08f, 0, 0},
         0.04f, 0.08f, bike_area(bike_swatch::airbox));
    // Rear caliper ahead of the axle on the right.
    box(b, painted, axle + vec3{0.20f, 0, 0} + normalised(vec3{0, 0.6f, -0.8f}) * 0.36f, x_axis, up, along, {0.05f, 0.08f, 0.08f},
        bike_area(bike_swatch::caliper));
    return b;
}

// The numbers on the plates: the plate texture is clear but for the digits,
// so these lie just in front of the plates' ground in the bike models,
// mapped to the whole texture so the number reads the right way from the
// side it faces.
model_builder side_plates_model(float detail) {
    model_builder b;
    b.detail = detail;
    const std::vector<point2> outline = {{0.10f, 0.95f}, {1.35f, 1.00f}, {1.30f, 0.40f}, {0.45f, 0.30f}};
    for (float x : {-1.0f, 1.0f}) {
        const uv_area whole{0, 0, 1, 1};
        slab(b, plastic,
             {outline, side_plane(x * 0.355f), 0.005f, 0.002f, [=](vec3 p) {
                  float s = std::clamp((p.z - 0.10f) / 1.25f, 0.0f, 1.0f);
                  return at(whole, x > 0 ? 1.0f - s : s, std::clamp((p.y - 0.30f) / 0.70f, 0.0f, 1.0f));
              }});
    }
    return b;
}

model_builder front_plate_model(const bike_info& info, float detail) {
    model_builder b;
    b.detail = detail;
    const bike_geometry g = geometry_of(info);
    sheet(b, plastic,
          {4, 6, front_plate_point(g, 0.38f, 0.36f, 0.36f), [](int i, int j) { return uv{1.0f - j / 6.0f, i / 4.0f}; },
           [&](int, int) { return g.ahead; }, 0.012f});
    return b;
}

// ---- Wheels ----

struct wheel_shape {
    float tyre_centre, tyre_height, tyre_width;  // the tyre's section round its centre circle
    float hub_half_length;
    float disc_x, disc_radius;
    float sprocket_x, sprocket_radius;           // 0: none
};

model_builder wheel_model(const wheel_shape& w, float detail) {
    model_builder b;
    b.detail = detail;
    const vec3 centre{};
    const int segments = 20;
    // Tyre: the crown shows the tread, one knob pitch per segment; the
    // sidewalls meet the rim at the beads.
    const int tyre_group = b.group();
    auto section = [&](double from_deg, double to_deg, int steps) {
        std::vector<profile_point> p;
        for (int k = 0; k <= steps; ++k) {
            double a = (from_deg + (to_deg - from_deg) * k / steps) * pi / 180;
            p.push_back({w.tyre_centre + w.tyre_height * static_cast<float>(std::cos(a)), w.tyre_width * static_cast<float>(std::sin(a))});
        }
        return p;
    };
    lathe_options tyre{.segments = segments, .per_segment = true, .reference_radius = w.tyre_centre, .group = tyre_group};
    lathe(b, rubber, centre, section(-120, -55, 2), area(wheel_sidewall, wheels_skin_size), tyre);
    lathe(b, rubber, centre, section(-55, 55, 4), area(wheel_tread, wheels_skin_size), tyre);
    lathe(b, rubber, centre, section(55, 120, 2), area(wheel_sidewall, wheels_skin_size), tyre);
    // Rim: a channel between the beads.
    const float bead_r = w.tyre_centre - 0.5f * w.tyre_height, bead_x = 0.866f * w.tyre_width;
    std::vector<profile_point> rim = {{bead_r + 0.005f, -bead_x - 0.002f}, {bead_r - 0.045f, -bead_x * 1.03f}, {bead_r - 0.10f, -bead_x * 0.75f},
                                      {bead_r - 0.12f, 0},                 {bead_r - 0.10f, bead_x * 0.75f},   {bead_r - 0.045f, bead_x * 1.03f},
                                      {bead_r + 0.005f, bead_x + 0.002f}};
    lathe(b, bare_metal, centre, rim, area(wheel_rim, wheels_skin_size), {.segments = segments, .per_segment = true});
    // Hub with its spoke flanges.
    const float h = w.hub_half_length;
    std::vector<profile_point> hub = {{0.05f, -h}, {0.10f, -h}, {0.12f, -h + 0.05f}, {0.20f, -0.17f}, {0.20f, -0.13f}, {0.11f, -0.10f},
                                      {0.11f, 0.10f}, {0.20f, 0.13f}, {0.20f, 0.17f}, {0.12f, h - 0.05f}, {0.10f, h}, {0.05f, h}};
    lathe(b, bare_metal, centre, hub, area(wheel_hub, wheels_skin_size), {.segments = 12});
    // Spokes: alternating flanges, each leaning round to the rim.
    const uv_area spoke = area(wheel_spoke, wheels_skin_size);
    const int spokes = 24;
    for (int k = 0; k < spokes; ++k) {
        float side = k % 2 ? 1.0f : -1.0f;
        double a0 = 2 * pi * k / spokes, a1 = a0 + (k % 4 < 2 ? 0.45 : -0.45);
        float r1 = bead_r - 0.11f;
        vec3 p{side * 0.15f, 0.19f * static_cast<float>(std::cos(a0)), 0.19f * static_cast<float>(std::sin(a0))};
        vec3 q{side * 0.05f, r1 * static_cast<float>(std::cos(a1)), r1 * static_cast<float>(std::sin(a1))};
        rod(b, bare_metal, {p, q}, 0.016f, spoke, {.sides = 3, .up_hint = x_axis});
    }
    flat_ring(b, bare_metal, {w.disc_x, 0, 0}, 0.10f, w.disc_radius, 0.0f, 32, 0.012f, area(wheel_disc, wheels_skin_size),
              w.disc_radius * 32.0f / 31.5f);
    if (w.sprocket_radius > 0)
        flat_ring(b, painted, {w.sprocket_x, 0, 0}, 0.10f, w.sprocket_radius, 0.035f, 48, 0.015f, area(wheel_sprocket, wheels_skin_size),
                  w.sprocket_radius * 32.0f / 31.4f);
    return b;
}

// The tyre's outer radius is the definition's ring plus tyre radius.
wheel_shape front_wheel_shape(const wheel_geometry& g) {
    const float outer = g.ring_radius + g.tyre_radius;
    return {outer - 0.18f, 0.18f, 0.165f, 0.22f, -0.19f, 0.45f, 0, 0};
}

wheel_shape rear_wheel_shape(const wheel_geometry& g) {
    const float outer = g.ring_radius + g.tyre_radius;
    return {outer - 0.19f, 0.19f, 0.205f, 0.31f, 0.20f, 0.40f, -0.30f, 0.43f};
}

// ---- The rider ----

// The rider body stands in the rest pose of the skeleton: arms straight out
// along x from the shoulders, legs straight down from the hips.
struct rider_geometry {
    float shoulder_x, shoulder_y, elbow_x, hand_x;
    float hip_x, hip_y, knee_y, foot_y;
    float z;
};

rider_geometry rider_geometry_of(const bike_info& info) {
    const float* rest = info.skeleton_rest;  // elbows, shoulders, knees, hips, pelvis
    rider_geometry r;
    r.elbow_x = rest[3];
    r.shoulder_x = rest[9];
    r.shoulder_y = rest[10];
    r.hand_x = r.elbow_x + info.forearm_length;
    r.hip_x = rest[21];
    r.hip_y = rest[22];
    r.knee_y = rest[16];
    r.foot_y = r.knee_y - info.shin_length;
    r.z = rest[2];
    return r;
}

void rider_arms(model_builder& b, const rider_geometry& r) {
    const uv_area sleeve = area(rider_sleeve, rider_body_skin_size), cuff = area(rider_cuff, rider_body_skin_size),
                  glove = area(rider_glove, rider_body_skin_size);
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -1.0f : 1.0f;
        const int upper = side == 0 ? left_upper_arm : right_upper_arm, fore = side == 0 ? left_forearm : right_forearm;
        auto at_x = [&](float d) { return vec3{x * d, r.shoulder_y, r.z}; };
        tube(b, fabric,
             {{at_x(r.shoulder_x - 0.14f), 0.17f, 0.17f, between_bones(pelvis, upper)},
              {at_x(r.shoulder_x), 0.175f, 0.175f, on_bone(upper)},
              {at_x((r.shoulder_x + r.elbow_x) / 2), 0.16f, 0.15f, on_bone(upper)},
              {at_x(r.elbow_x - 0.06f), 0.14f, 0.14f, on_bone(upper)},
              {at_x(r.elbow_x), 0.14f, 0.14f, between_bones(upper, fore)}},
             sleeve, {.sides = 10});
        tube(b, fabric,
             {{at_x(r.elbow_x), 0.14f, 0.14f, between_bones(upper, fore)},
              {at_x(r.elbow_x + 0.06f), 0.135f, 0.135f, on_bone(fore)},
              {at_x((r.elbow_x + r.hand_x) / 2), 0.125f, 0.12f, on_bone(fore)},
              {at_x(r.hand_x - 0.16f), 0.105f, 0.10f, on_bone(fore)}},
             cuff, {.sides = 10});
        // Glove round the grip.
        tube(b, fabric,
             {{at_x(r.hand_x - 0.17f), 0.11f, 0.11f, on_bone(fore)},
              {at_x(r.hand_x - 0.05f), 0.10f, 0.11f, on_bone(fore)},
              {at_x(r.hand_x + 0.10f), 0.085f, 0.09f, on_bone(fore)}},
             glove, {.sides = 10, .cap_end = true});
    }
}

void rider_legs(model_builder& b, const rider_geometry& r) {
    const uv_area thigh = area(rider_thigh, rider_body_skin_size), knee = area(rider_knee, rider_body_skin_size),
                  boot = area(rider_boot, rider_body_skin_size);
    for (int side = 0; side < 2; ++side) {
        const float x = (side == 0 ? -1.0f : 1.0f) * r.hip_x;
        const int upper = side == 0 ? left_thigh : right_thigh, lower = side == 0 ? left_shin : right_shin;
        auto at_y = [&](float y) { return vec3{x, y, r.z}; };
        tube(b, fabric,
             {{at_y(r.hip_y + 0.18f), 0.24f, 0.25f, between_bones(pelvis, upper)},
              {at_y(r.hip_y), 0.245f, 0.25f, on_bone(upper)},
              {at_y((r.hip_y + r.knee_y) / 2), 0.215f, 0.22f, on_bone(upper)},
              {at_y(r.knee_y + 0.10f), 0.18f, 0.185f, on_bone(upper)}},
             thigh, {.sides = 10, .up_hint = z_axis});
        tube(b, fabric,
             {{at_y(r.knee_y + 0.10f), 0.18f, 0.185f, on_bone(upper)},
              {at_y(r.knee_y), 0.185f, 0.19f, between_bones(upper, lower)},
              {at_y(r.knee_y - 0.12f), 0.175f, 0.18f, on_bone(lower)},
              {at_y(r.knee_y - 0.50f), 0.165f, 0.17f, on_bone(lower)}},
             knee, {.sides = 10, .up_hint = z_axis});
        const bone_weights kept = b.weights;
        b.weights = on_bone(lower);
        tube(b, rubber,
             {{at_y(r.knee_y - 0.50f), 0.175f, 0.18f, on_bone(lower)},
              {at_y(r.foot_y + 0.35f), 0.16f, 0.165f, on_bone(lower)},
              {at_y(r.foot_y + 0.05f), 0.165f, 0.19f, on_bone(lower)}},
             boot, {.sides = 10, .up_hint = z_axis});
        // The foot reaches forward along -z past the peg.
        axis_box(b, rubber, {x, r.foot_y + 0.02f, r.z - 0.12f}, {0.14f, 0.09f, 0.30f}, boot);
        axis_box(b, rubber, {x, r.foot_y - 0.095f, r.z - 0.12f}, {0.15f, 0.03f, 0.31f}, area(rider_sole, rider_body_skin_size));
        b.weights = kept;
    }
}

// Rings of the torso from the hips up: height, half width, half depth and
// how far forward (-z) the section sits.
struct torso_ring {
    float y, half_width, half_depth, forward;
};

void rider_torso(model_builder& b, const rider_geometry& r) {
    const torso_ring pants[] = {{-1.12f, 0.30f, 0.22f, 0.05f}, {-1.00f, 0.40f, 0.28f, 0.04f}, {-0.78f, 0.43f, 0.30f, 0.02f}, {-0.55f, 0.41f, 0.28f, 0.01f}};
    const torso_ring jersey[] = {{-0.62f, 0.43f, 0.30f, 0.01f}, {-0.40f, 0.41f, 0.28f, 0.0f},  {-0.05f, 0.45f, 0.30f, -0.02f},
                                 {0.35f, 0.52f, 0.32f, -0.03f}, {0.68f, 0.56f, 0.31f, -0.02f}, {0.90f, 0.50f, 0.26f, 0.0f},
                                 {1.00f, 0.30f, 0.20f, 0.0f},   {1.12f, 0.17f, 0.15f, 0.0f}};
    auto loft = [&](std::span<const torso_ring> rings, texel_rect skin, bool cap_start, bool cap_end) {
        std::vector<ring> section;
        for (const torso_ring& t : rings) section.push_back({{0, t.y, r.z - t.forward}, t.half_width, t.half_depth, on_bone(pelvis)});
        // The seam runs down the middle of the back (+z).
        tube(b, fabric, section, area(skin, rider_body_skin_size),
             {.sides = 16, .cap_start = cap_start, .cap_end = cap_end, .up_hint = z_axis, .phase = -pi / 2});
    };
    loft(pants, rider_thigh, true, false);
    loft(jersey, rider_jersey, false, true);
}

model_builder rider_body_model(const bike_info& info, bool first_person, float detail) {
    model_builder b;
    b.detail = detail;
    b.bone_count = rider_bone_count;
    b.weights = on_bone(pelvis);
    const rider_geometry r = rider_geometry_of(info);
    if (!first_person) rider_torso(b, r);
    rider_arms(b, r);
    rider_legs(b, r);
    return b;
}

// The number on the rider's back, bound to the pelvis.
model_builder rider_plate_model(const bike_info& info, float detail) {
    model_builder b;
    b.detail = detail;
    b.bone_count = rider_bone_count;
    b.weights = on_bone(pelvis);
    const rider_geometry r = rider_geometry_of(info);
    auto position = [&](int i, int j) {
        float across = -1.0f + 2.0f * j / 4;
        return vec3{across * 0.30f, -0.15f + 0.80f * i / 3, r.z + 0.365f - 0.07f * across * across};
    };
    sheet(b, fabric, {3, 4, position, [](int i, int j) { return uv{j / 4.0f, i / 3.0f}; }, [](int, int) { return z_axis; }, 0.01f});
    return b;
}

// The helmet round the neck point: the head's y axis is up, its face looks
// along -z.
model_builder rider_head_model(float detail) {
    model_builder b;
    b.detail = detail;
    const uv_area shell = area(helmet_shell, rider_head_skin_size);
    rod(b, fabric, {vec3{0, -0.14f, 0.03f}, vec3{0, 0.12f, 0.0f}}, 0.14f, area(helmet_inside, rider_head_skin_size), {.sides = 10});
    // Shell: latitude from the rim at the jaw to the crown; u from the back.
    const vec3 c{0, 0.30f, 0.02f};
    const float rx = 0.40f, ry = 0.42f, rz = 0.47f;
    auto shell_point = [&](int i, int j) {
        if (i == 8) return c + vec3{0, ry, 0};
        double lat = (-60.0 + 150.0 * i / 8) * pi / 180;
        float cl = static_cast<float>(std::cos(lat)), sl = static_cast<float>(std::sin(lat));
        return c + vec3{rx * cl * sin_step(j, 16), ry * sl, rz * cl * cos_step(j, 16)};
    };
    for (const material& m : {helmet_paint, gloss})
        grid(b, m, coarser(b, {8, 16, shell_point, [&](int i, int j) { return at(shell, j / 16.0f, i / 8.0f); }, [&](int, vec3 p) { return p - c; }, {}}, 3, 6),
             b.group());
    // Chin guard jutting forward under the goggles, grown out of the shell.
    const uv_area chin = area(helmet_chin, rider_head_skin_size);
    const vec3 chin_centre = c + vec3{0, -0.20f, -0.27f};
    auto chin_point = [&](int i, int j) {
        double lat = (-90.0 + 180.0 * i / 6) * pi / 180;
        float cl = static_cast<float>(std::cos(lat)), sl = static_cast<float>(std::sin(lat));
        return chin_centre + vec3{0.30f * cl * sin_step(j, 12), 0.17f * sl, 0.25f * cl * cos_step(j, 12, pi)};
    };
    grid(b, helmet_paint, coarser(b, {6, 12, chin_point, [&](int i, int j) { return at(chin, j / 12.0f, i / 6.0f); },
                                      [&](int, vec3 p) { return p - chin_centre; }, {}}, 2, 4),
         b.group());
    // Peak over the eyes.
    auto peak_point = [&](int i, int j) {
        float across = -1.0f + 2.0f * j / 4, out = i / 3.0f;
        float w = 0.34f - 0.08f * out;
        return c + vec3{across * w, 0.22f + 0.05f * out - 0.03f * across * across, -0.32f - 0.34f * out + 0.06f * across * across};
    };
    sheet(b, helmet_paint,
          {3, 4, peak_point, [&](int i, int j) { return at(area(helmet_peak, rider_head_skin_size), j / 4.0f, i / 3.0f); },
           [](int, int) { return y_axis; }, 0.012f});
    // Goggles: the lens across the face, the strap round the back.
    auto band_point = [&](double from_deg, double to_deg, int steps, float radius_gain) {
        return [=](int i, int j) {
            double a = (from_deg + (to_deg - from_deg) * j / steps) * pi / 180;
            return c + vec3{(rx + radius_gain) * static_cast<float>(std::sin(a)), -0.04f + 0.16f * i,
                            (rz + radius_gain) * static_cast<float>(std::cos(a))};
        };
    };
    auto lens_point = band_point(125, 235, 6, 0.035f);
    for (const material& m : {plastic, lens_gloss})
        grid(b, m, coarser(b, {1, 6, lens_point, [&](int i, int j) { return at(area(goggle_lens, rider_head_skin_size), j / 6.0f, static_cast<float>(i)); },
                               [&](int, vec3 p) { return p - c; }, {}}, 1, 2),
             b.group());
    auto strap_point = band_point(-125, 125, 14, 0.012f);
    grid(b, fabric, coarser(b, {1, 14, strap_point, [&](int i, int j) { return at(area(goggle_strap, rider_head_skin_size), j / 14.0f, static_cast<float>(i)); },
                                [&](int, vec3 p) { return p - c; }, {}}, 1, 4),
         b.group());
    return b;
}

// ---- Names ----

enum class part_kind { frame, fork_upper, fork_lower, swingarm, side_plates, front_plate };

struct prefix_part {
    const char* suffix;
    part_kind kind;
};

constexpr prefix_part prefix_parts[] = {
    {"_frame.zq", part_kind::frame},          {"_fork_upper.zq", part_kind::fork_upper}, {"_fork_lower.zq", part_kind::fork_lower},
    {"_swingarm.zq", part_kind::swingarm},    {"_side_plates.zq", part_kind::side_plates}, {"_front_plate.zq", part_kind::front_plate},
};

const char* prefix_file(const bike_part_files& p, part_kind kind) {
    switch (kind) {
    case part_kind::frame: return p.frame_model;
    case part_kind::fork_upper: return p.fork_upper_model;
    case part_kind::fork_lower: return p.fork_lower_model;
    case part_kind::swingarm: return p.swingarm_model;
    case part_kind::side_plates: return p.side_plates_model;
    case part_kind::front_plate: return p.front_plate_model;
    }
    return nullptr;
}

}  // namespace

namespace {

std::optional<model_builder> make_model(std::string_view name, float detail) {
    const bike_info& first = *bike_info_list[0];
    const bike_part_files& shared = first.parts;
    auto is = [&](const char* data_name) { return data_name[0] == '@' && name == data_name + 1; };
    if (is(shared.front_wheel_model)) return wheel_model(front_wheel_shape(first.front_wheel), detail);
    if (is(shared.rear_wheel_model)) return wheel_model(rear_wheel_shape(first.rear_wheel), detail);
    if (is(shared.rider_head_model)) return rider_head_model(detail);
    if (is(shared.rider_body_model)) return rider_body_model(first, false, detail);
    if (is(shared.rider_body_fp_model)) return rider_body_model(first, true, detail);
    if (is(shared.rider_plate_model)) return rider_plate_model(first, detail);
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        for (const prefix_part& part : prefix_parts) {
            if (!is(prefix_file(info->parts, part.kind))) continue;
            std::string_view prefix = name.substr(0, name.size() - std::string_view(part.suffix).size());
            switch (part.kind) {
            case part_kind::frame: return frame_model(*info, style_of(*info, prefix), detail);
            case part_kind::fork_upper: return fork_upper_model(*info, detail);
            case part_kind::fork_lower: return fork_lower_model(*info, detail);
            case part_kind::swingarm: return swingarm_model(*info, detail);
            case part_kind::side_plates: return side_plates_model(detail);
            case part_kind::front_plate: return front_plate_model(*info, detail);
            }
        }
    }
    return std::nullopt;
}

// Most prefixes share their parts' shapes: each distinct model is built once.
std::string model_key(std::string_view name) {
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        for (const prefix_part& part : prefix_parts) {
            const char* file = prefix_file(info->parts, part.kind);
            if (name != file + 1) continue;
            if (part.kind != part_kind::frame) return part.suffix;
            bike_style s = style_of(*info, name.substr(0, name.size() - std::string_view(part.suffix).size()));
            return std::string(part.suffix) + std::to_string(s.four_stroke) + std::to_string(s.small) + std::to_string(s.spar_frame) +
                   std::to_string(s.era);
        }
    }
    return std::string(name);
}

// Each distinct model is built once; its text and its levels' texts follow.
struct made_model {
    std::string text;
    std::vector<model_level> levels;
};
std::map<std::string, made_model> made_models;

// The detail levels: from 2^3 ft on (the model cache's "_lod" number is the
// power of two of the eye distance), the models built again with fewer
// sides round their round parts, then their vertices merged on a grid of
// cells that grows with the distance and their lit meshes joined into one
// (one draw each); the reflective overlays stop at the first level. A level
// that saves less than a fifth of the triangles of the one before and no
// draw is not worth its data, and one that would
// leave fewer than min_level_triangles (a quarter of the full part's for
// the small flat ones, the plates) turns the part into a blob: the levels
// stop there. Sheets and the helmet's grids keep the detail share of their
// rows and columns, and the side profiles lose their bevels from 16 ft.
struct level_rule {
    int power;
    float detail;  // share of the round parts' sides
    float cell, uv_cell;
    bool overlays;
};
constexpr level_rule level_rules[] = {{3, 0.5f, 0.06f, 1.0f / 8, true},
                                     {4, 0.25f, 0.2f, 1.0f / 4, false},
                                     {5, 0.15f, 0.35f, 1.0f / 4, false},
                                     {6, 0.12f, 0.45f, 1.0f / 2, false},
                                     {7, 0.1f, 0.6f, 1.0f / 2, false}};
constexpr int min_level_triangles = 48;

int triangle_count(const model_builder& b) {
    size_t n = 0;
    for (const mesh_data& m : b.meshes) n += m.triangles.size() / 3;
    return static_cast<int>(n);
}

const made_model* find_made_model(std::string_view name) {
    const std::string key = model_key(name);
    auto found = made_models.find(key);
    if (found != made_models.end()) return &found->second;
    std::optional<model_builder> built = make_model(name, 1.0f);
    if (!built) return nullptr;
    made_model made;
    const int full = triangle_count(*built);
    int previous = full;
    size_t previous_meshes = built->meshes.size();
    for (const level_rule& rule : level_rules) {
        model_builder level = one_lit_material(simplified(*make_model(name, rule.detail), rule.cell, rule.uv_cell, rule.overlays));
        const int triangles = triangle_count(level);
        if (triangles < std::min(min_level_triangles, full / 4)) break;
        if (triangles * 5 > previous * 4 && level.meshes.size() >= previous_meshes) continue;
        made.levels.push_back({"_lod" + std::to_string(rule.power), zq_text(level)});
        previous = triangles;
        previous_meshes = level.meshes.size();
    }
    made.text = zq_text(*built);
    return &made_models.emplace(key, std::move(made)).first->second;
}

}  // namespace

std::string default_model_text(std::string_view name) {
    const made_model* made = find_made_model(name);
    return made ? made->text : std::string();
}

std::vector<model_level> default_model_levels(std::string_view name) {
    const made_model* made = find_made_model(name);
    if (!made) return {};
    // "vr125_frame.zq" has "vr125_frame_lod5.zq" and so on.
    const size_t dot = name.rfind('.');
    const std::string_view stem = name.substr(0, dot), extension = dot == std::string_view::npos ? "" : name.substr(dot);
    std::vector<model_level> levels = made->levels;
    for (model_level& level : levels) level.name = std::string(stem) + level.name + std::string(extension);
    return levels;
}
