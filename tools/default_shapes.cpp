// The default shared collision shapes. Each body's spheres sit in that body's
// own coordinates (its rest position subtracted: x right, y up, z backward),
// laid over the parts of a motocross bike and its rider in the rest pose of
// the bike definitions. The text is fixed-point with no locale, so the files
// and their digest are the same on every machine.
#include "tools/default_shapes.h"

#include "core/ripemd160.h"
#include "sim/collision_shapes.h"

#include <charconv>
#include <span>

namespace {

struct material {
    double friction, stiffness, damping;
};

// Hard contact: stiffer than the ground's fixed spring, so parts glance off
// each other and off track objects instead of sinking in.
constexpr material metal{0.5, 20000, 1000};    // frame, forks, swingarm
constexpr material rubber{1.0, 25000, 2500};   // as the tyre spheres of the contact code
constexpr material padded{0.6, 10000, 800};    // the rider in riding gear
constexpr material helmet_shell{0.4, 15000, 1000};

struct placed_sphere {
    double x, y, z, radius;
    material kind;
    bool mirrored = false;  // a left (-x) and a right (+x) sphere
};

constexpr double leg = 0.4166667;  // half the fork-leg and swingarm spacing

const placed_sphere frame_spheres[] = {
    {0, -0.40, -0.10, 0.55, metal},   // crankcase and skid plate
    {0, 0.22, -0.50, 0.40, metal},    // cylinder and head
    {0, 0.85, -0.55, 0.42, metal},    // tank
    {0, 0.85, -1.25, 0.26, metal},    // steering head
    {0, -0.68, -0.78, 0.25, metal},   // front of the cradle
    {0, 0.95, 0.35, 0.32, metal},     // seat, front
    {0, 0.98, 1.20, 0.30, metal},     // seat, rear
    {0, 0.88, 2.15, 0.28, metal},     // rear fender
    {0.42, 0.55, 1.70, 0.22, metal},  // silencer, right side only
    {0.42, 0.60, -0.85, 0.28, metal, true},  // radiator shrouds
    {0.30, 0.55, 0.80, 0.25, metal, true},   // side panels
    {0.40, -0.55, 0.55, 0.14, metal, true},  // footpeg mounts
};

const placed_sphere fork_upper_spheres[] = {
    {0, 0.05, 0.02, 0.30, metal},     // triple clamps
    {0, 0.05, -0.42, 0.28, metal},    // number plate
    {0, 0.60, 0.35, 0.18, metal},     // bar risers
    {0, 1.10, 0.70, 0.20, metal},     // bar pad
    {0, -0.55, -0.95, 0.25, metal},   // front fender
    {leg, -0.05, -0.03, 0.20, metal, true},  // fork tubes in the clamps
    {leg, -0.45, -0.23, 0.20, metal, true},  // fork tubes below the clamps
    {0.55, 1.13, 0.73, 0.16, metal, true},   // handlebar
    {1.05, 1.145, 0.75, 0.16, metal, true},  // bar ends at the grips
};

const placed_sphere fork_lower_spheres[] = {
    {leg, 0.27, 0.14, 0.17, metal, true},    // sliders, top
    {leg, -0.18, -0.14, 0.17, metal, true},  // sliders with their guards
    {leg, -0.62, -0.42, 0.16, metal, true},  // axle lugs
};

const placed_sphere swingarm_spheres[] = {
    {0, -0.25, -0.45, 0.20, metal},          // shock linkage
    {leg, 0.18, -0.63, 0.17, metal, true},   // arms from the pivot...
    {leg, 0.01, -0.05, 0.16, metal, true},
    {leg, -0.16, 0.53, 0.15, metal, true},
    {leg, -0.30, 1.01, 0.14, metal, true},   // ...to the axle blocks
};

const placed_sphere rider_spheres[] = {
    {0, -0.55, 0.62, 0.42, padded},           // pelvis
    {0, -0.05, 0.07, 0.42, padded},           // belly
    {0, 0.41, -0.46, 0.45, padded},           // chest
    {0, 1.21, -1.14, 0.45, helmet_shell},     // helmet
    {0, 0.98, -1.50, 0.22, helmet_shell},     // chin guard
    {0.556, 0.58, -0.654, 0.24, padded, true},  // shoulders
    {0.98, 0.47, -0.55, 0.20, padded, true},    // upper arms
    {1.40, 0.35, -0.45, 0.18, padded, true},    // elbows
    {1.25, -0.05, -0.83, 0.18, padded, true},   // forearms
    {0.44, -0.99, 0.19, 0.26, padded, true},    // thighs
    {0.61, -1.41, -0.30, 0.22, padded, true},   // knees
    {0.60, -2.25, -0.12, 0.20, padded, true},   // shins
    {0.60, -2.74, -0.01, 0.20, padded, true},   // boots
};

void append_number(std::string& text, double value, int decimals) {
    if (value == 0.0) value = 0.0;  // a mirrored zero prints without its sign
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    text.append(buffer, result.ptr);
}

void append_sphere(std::string& text, double x, double y, double z, double radius, const material& kind) {
    for (double v : {x, y, z, radius}) {
        append_number(text, v, 4);
        text += ' ';
    }
    append_number(text, kind.friction, 2);
    text += ' ';
    append_number(text, kind.stiffness, 0);
    text += ' ';
    append_number(text, kind.damping, 0);
    text += '\n';
}

std::string shape_text(std::span<const placed_sphere> spheres) {
    size_t count = 0;
    for (const placed_sphere& s : spheres) count += s.mirrored ? 2 : 1;
    std::string text = std::to_string(count) + "\n";
    for (const placed_sphere& s : spheres) {
        if (s.mirrored) append_sphere(text, -s.x, s.y, s.z, s.radius, s.kind);
        append_sphere(text, s.x, s.y, s.z, s.radius, s.kind);
    }
    return text;
}

// The hub, and eight spheres round the rim in the wheel's plane (y, z) at the
// tyre ring's radius, each as thick as the tyre.
std::string wheel_text(double hub_radius, double ring_radius, double tyre_radius) {
    constexpr double c = 0.70710678118654752;
    const double around[8][2] = {{1, 0}, {c, c}, {0, 1}, {-c, c}, {-1, 0}, {-c, -c}, {0, -1}, {c, -c}};
    placed_sphere spheres[9] = {{0, 0, 0, hub_radius, rubber}};
    for (int k = 0; k < 8; ++k)
        spheres[k + 1] = {0, ring_radius * around[k][0], ring_radius * around[k][1], tyre_radius, rubber};
    return shape_text(spheres);
}

}  // namespace

std::string default_shape_text(std::string_view name) {
    if (name == "generic_frame.shp") return shape_text(frame_spheres);
    if (name == "generic_fork_upper.shp") return shape_text(fork_upper_spheres);
    if (name == "generic_fork_lower.shp") return shape_text(fork_lower_spheres);
    if (name == "generic_swingarm.shp") return shape_text(swingarm_spheres);
    if (name == "front_wheel.shp") return wheel_text(0.5, 0.8333333, 0.3333333);
    if (name == "rear_wheel.shp") return wheel_text(0.5, 0.75, 0.3333333);
    if (name == "generic_rider.shp") return shape_text(rider_spheres);
    return {};
}

std::string default_shape_set_digest() {
    ripemd160_state state;
    init_ripemd160(state);
    for (const char* name : fixed_shape_files) {
        std::string text = default_shape_text(name + 1);
        update_ripemd160(state, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    }
    finish_ripemd160(state);
    char hex[41];
    format_digest_hex(state.digest, hex);
    return hex;
}
