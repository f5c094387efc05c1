// The earth-mover: its bodies, its drive and its blade.
#include "track/earth_mover.h"

#include "core/memory.h"
#include "sim/globals.h"
#include "sim/body_contacts.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Simulates an earth-mover as a chassis with motor-driven wheels on hinges and lets its blade
// reshape the terrain. Callers store the turn rate and blade inputs and set the speed;
// update_dozer_throttle moves blade_state, and run_dozer_blade turns that and the chassis pose
// into a blade edge. work_dozer_blade then cuts, fills or smooths the samples near the edge,
// carrying dirt downhill and repainting tiles where the mode calls for it. The wheel layout is
// shared by creation and reset, so both give the same starting pose.
constexpr float chassis_height = 2.0f;
constexpr float wheel_track = 10.0f;
constexpr float wheelbase = 10.0f;
constexpr float blade_width = 12.0f;
constexpr float blade_distance = 7.0f;
constexpr float wheel_height = 1.0f;

// Even wheels sit at x = -5, odd ones at +5; set_motors relies on the same split to steer.
float wheel_x(int j) { return (j % 2 == 0 ? -0.5f : 0.5f) * wheel_track; }
// The integer division puts wheels in pairs: 0 and 1 at z = -5, 2 and 3 at about -1.67, 6 and 7 at
// +5.
float wheel_z(int j) { return (static_cast<float>(j / 2) / 3.0f - 0.5f) * wheelbase; }

void set_motors(dozer& d, float speed) {
    for (int j = 0; j < dozer_wheel_count; ++j) {
        // Speed 4 with turn rate 1 drives the even side at 3 and the odd side at 5.
        dJointSetHingeParam(d.hinges[j], dParamVel, j % 2 == 0 ? speed - d.turn_rate : speed + d.turn_rate);
        // An ODE hinge motor has no effect while its maximum force is zero, so the speed alone
        // would not move the wheel.
        dJointSetHingeParam(d.hinges[j], dParamFMax, 10000);
    }
}

void place_body(dBodyID body, float x, float y, float z) {
    dBodySetPosition(body, x, y, z);
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetRotation(body, identity);
}

void set_start_values(dozer& d) {
    d.turn_rate = 0.0f;
    d.blade_state = 0.5f;
    d.input_a = 0.5f;
    d.input_b = 0.0f;
    d.input_c = 0;
}

// Positions outside the field read the nearest border sample, so loops around the blade may run
// past the edge.
float height_at(const terrain& g, int column, int row) {
    const int n = g.grid_size;
    return g.heights[std::clamp(row, 0, n - 1) * n + std::clamp(column, 0, n - 1)];
}

// The eight neighbours and the corners (mask bits) each shares with the
// painted tile.
struct neighbour {
    // The bits are the neighbour's own corners: 1 is its corner towards +x +z, 2 towards -x +z, 4
    // towards +x -z and 8 towards -x -z. The tile at -1, -1 therefore touches the painted one with
    // bit 1.
    int dx, dz, shared;
};
constexpr neighbour neighbours[8] = {{-1, -1, 1}, {0, -1, 1 | 2}, {1, -1, 2}, {-1, 0, 1 | 4},
                                     {1, 0, 2 | 8}, {-1, 1, 4},    {0, 1, 4 | 8}, {1, 1, 8}};

// The corner types of a tile type, indexed by mask bit number 0..3.
void corner_types(int code, int (&corners)[4]) {
    // Code 0x020503 has types 2 and 5 and mask 3, so corners 0 and 1 are type 5 and corners 2 and
    // 3 type 2.
    const int a = (code >> 16) & 255, b = (code >> 8) & 255;
    for (int bit = 0; bit < 4; ++bit) corners[bit] = (code >> bit) & 1 ? b : a;
}

// Carries m of dirt from the sample downhill in the direction's quadrant,
// leaving no step steeper than half a sample spacing.
void spill_dozer_dirt(terrain& g, float m, int column, int row, float dx, float dz, bool first_step) {
    // Zero counts as positive, so a spill without a direction runs towards +x and +z.
    const int sx = dx >= 0 ? 1 : -1, sz = dz >= 0 ? 1 : -1;
    auto next_of = [&](int c, int r, int& nc, int& nr) {
        if (height_at(g, c + sx, r) < height_at(g, c, r + sz)) {
            nc = c + sx;
            nr = r;
        } else {
            nc = c;
            nr = r + sz;
        }
    };
    int nc = 0, nr = 0;
    next_of(column, row, nc, nr);
    // Starts one sample further on, so dirt from a cut doesn't fall straight back into it.
    if (first_step) {
        column = nc;
        row = nr;
        next_of(column, row, nc, nr);
    }
    // A walk no longer than the field's diagonal twice over; past the field
    // every step still spends material, so it ends before this.
    for (int steps = 0; steps < 4 * g.grid_size; ++steps) {
        const float h = height_at(g, column, row), next = height_at(g, nc, nr);
        if (!((m + h - next) / g.spacing > 0.5f)) break;
        // With spacing 1, 2 units of dirt on flat ground leave 0.5 on each of three samples and
        // the last 0.5 on the fourth. A sample already higher than this keeps its height and takes
        // no dirt.
        const float raised = std::max(h, next + 0.5f * g.spacing);
        set_terrain_height(g, column, row, raised);
        m -= raised - h;
        column = nc;
        row = nr;
        next_of(column, row, nc, nr);
    }
    set_terrain_height(g, column, row, height_at(g, column, row) + m);
}

void paint_sample_tile(terrain& g, int column, int row) {
    // Integer division rounds -1 / 2 to 0, so without this test samples outside the field would
    // paint the border tiles.
    if (column < 0 || row < 0) return;
    paint_dozer_tile(g, column / 2, row / 2, 0);
}

}  // namespace

void paint_dozer_tile(terrain& g, int tx, int tz, int t) {
    const int side = 1 << g.grid_order;
    if (!g.tile_map || tx < 0 || tz < 0 || tx >= side || tz >= side) return;
    unsigned char& tile = g.tile_map[tz * side + tx];
    // Leaves early when the tile already has the type, which also skips the search for its eight
    // neighbours.
    if (tile == t) return;
    tile = static_cast<unsigned char>(t);
    for (const neighbour& n : neighbours) {
        const int x = tx + n.dx, z = tz + n.dz;
        if (x < 0 || z < 0 || x >= side || z >= side) continue;
        unsigned char& other = g.tile_map[z * side + x];
        int wanted[4];
        corner_types(g.tile_transitions[other], wanted);
        for (int bit = 0; bit < 4; ++bit)
            if (n.shared & (1 << bit)) wanted[bit] = t;
        // Looks for a tile type whose four corners match: the shared ones now t, the others as
        // before. The first match wins, and without one the neighbour keeps its tile.
        for (int type = 0; type < g.tile_count; ++type) {
            int corners[4];
            corner_types(g.tile_transitions[type], corners);
            if (std::equal(corners, corners + 4, wanted)) {
                other = static_cast<unsigned char>(type);
                break;
            }
        }
    }
}

// Needs ode_world to exist. Returns null only when the memory can't be had; the result is given
// back with destroy_dozer.
dozer* create_dozer() {
    void* block = allocate_memory(sizeof(dozer));
    if (!block) return nullptr;
    dozer* d = new (block) dozer{};
    d->chassis = dBodyCreate(ode_world);
    place_body(d->chassis, 0, chassis_height, 0);
    dMass mass;
    dMassSetBoxTotal(&mass, 7.8125, 10, 5, 10);
    dBodySetMass(d->chassis, &mass);
    set_start_values(*d);
    for (int j = 0; j < dozer_wheel_count; ++j) {
        d->wheels[j] = dBodyCreate(ode_world);
        place_body(d->wheels[j], wheel_x(j), wheel_height, wheel_z(j));
        d->hinges[j] = dJointCreateHinge(ode_world, nullptr);
        // ODE stores anchor and axis relative to the attached bodies, so both bodies must be
        // placed and attached before these are set.
        dJointAttach(d->hinges[j], d->chassis, d->wheels[j]);
        dJointSetHingeAnchor(d->hinges[j], wheel_x(j), wheel_height, wheel_z(j));
        dJointSetHingeAxis(d->hinges[j], 1, 0, 0);
    }
    set_motors(*d, 0.0f);
    return d;
}

// Hinges go before the bodies they join, so no joint outlives its bodies. Null is accepted.
void destroy_dozer(dozer* d) {
    if (!d) return;
    for (dJointID hinge : d->hinges) dJointDestroy(hinge);
    for (dBodyID wheel : d->wheels) dBodyDestroy(wheel);
    dBodyDestroy(d->chassis);
    free_memory(d);
}

void reset_dozer(dozer& d) {
    place_body(d.chassis, 0, chassis_height, 0);
    for (int j = 0; j < dozer_wheel_count; ++j) place_body(d.wheels[j], wheel_x(j), wheel_height, wheel_z(j));
    set_start_values(d);
}

// Every body gets the same offset, so the hinges stay aligned and nothing is pulled apart.
void move_dozer(dozer& d, float dx, float dy, float dz) {
    auto move = [&](dBodyID body) {
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    };
    move(d.chassis);
    for (dBodyID wheel : d.wheels) move(wheel);
}

// The stored turn rate reaches the motors only through this call, so set_dozer_turn must come
// first to count.
void drive_dozer(dozer& d, float speed) { set_motors(d, speed); }
void set_dozer_turn(dozer& d, float value) { d.turn_rate = value; }
void set_dozer_input_a(dozer& d, float value) { d.input_a = value; }
void set_dozer_input_b(dozer& d, float value) { d.input_b = value; }
// The value is the blade mode that run_dozer_blade hands to work_dozer_blade.
void set_dozer_input_c(dozer& d, int value) { d.input_c = value; }
dBodyID get_dozer_chassis(const dozer& d) { return d.chassis; }

// Moves blade_state towards input_a in proportion to the distance driven. If speed times time_step
// is 0.7 and input_a is 0.5, g is 0.05 and a state of 0.4 becomes 0.425; from 0.49 it would pass
// the target and stops at 0.5.
void update_dozer_throttle(dozer& d) {
    const dReal* v = dBodyGetLinearVel(d.chassis);
    const float speed = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    const float g = speed * static_cast<float>(time_step) * d.input_a / 7.0f;
    const float o = d.blade_state + 0.5f * g;
    const float m = g >= 0.0f ? std::min(d.input_a, o) : std::max(d.input_a, o);
    // A nonzero input_b shifts the state directly, and only then is it held between -1 and 1.
    d.blade_state = d.input_b != 0.0f ? std::clamp(m + static_cast<float>(time_step) * d.input_b, -1.0f, 1.0f) : m;
}

void work_dozer_blade(terrain& g, const float a[3], const float b[3], int mode) {
    if (!g.heights || !(g.spacing > 0.0f)) return;
    const float s = g.spacing, ds = g.double_spacing;
    const int c0 = static_cast<int>(std::floor((std::min(a[0], b[0]) - ds) / s));
    const int c1 = static_cast<int>(std::ceil((std::max(a[0], b[0]) + ds) / s));
    const int r0 = static_cast<int>(std::floor((std::min(a[2], b[2]) - ds) / s));
    const int r1 = static_cast<int>(std::ceil((std::max(a[2], b[2]) + ds) / s));
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ab2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    bool changed = false;
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) {
            const float h = height_at(g, column, row);
            const float q[3] = {static_cast<float>(column) * s, h - ds, static_cast<float>(row) * s};
            // Finds the point of the blade edge nearest to q; an edge of no length uses a, which
            // avoids a division by zero.
            float t = ab2 > 0.0f ? ((q[0] - a[0]) * ab[0] + (q[1] - a[1]) * ab[1] + (q[2] - a[2]) * ab[2]) / ab2 : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float p[3] = {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
            const float r2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2]);
            if (mode == dozer_fill) {
                // Fills only samples within half a unit of the edge, measured on the ground plane,
                // and only where the edge lies above them.
                if (r2 <= 0.25f && p[1] - h >= 0.0f) {
                    spill_dozer_dirt(g, p[1] - h, column, row, 0.0f, 0.0f, false);
                    paint_sample_tile(g, column, row);
                    changed = true;
                }
            } else if (mode == dozer_smooth) {
                if (r2 <= 0.25f) {
                    float sum = 0.0f;
                    for (int dz = -10; dz <= 10; ++dz)
                        for (int dx = -10; dx <= 10; ++dx) sum += height_at(g, column + dx, row + dz);
                    // The window is 21 by 21 samples, hence 441; near the border the edge samples
                    // count several times.
                    set_terrain_height(g, column, row, sum / 441.0f);
                    changed = true;
                }
            } else if (ds * ds - r2 > 0.0f) {
                // The cut follows a round bottom of radius ds that touches the edge height. With
                // ds 2, edge height 1 and ground at 3 right under the edge, q is at 1, the cut is
                // 2 and the ground ends at 1. Further from the edge less is taken.
                const float cut = std::sqrt(ds * ds - r2) - (p[1] - q[1]);
                if (cut > 0.0f) {
                    set_terrain_height(g, column, row, h - cut);
                    paint_sample_tile(g, column, row);
                    // The dirt is pushed away from the edge, starting beyond the sample just cut.
                    if (mode == dozer_cut_and_push) spill_dozer_dirt(g, cut, column, row, q[0] - p[0], q[2] - p[2], true);
                    changed = true;
                }
            }
        }
    if (!changed) return;
    mark_terrain_dirty_clamped(g, c0, r0, c1, r1);
    g.height_generation += 1;
}

void run_dozer_blade(dozer& d) {
    terrain& g = *current_terrain;
    for (dBodyID wheel : d.wheels) {
        const dReal* p = dBodyGetPosition(wheel);
        dVector3 back;
        // The hinge axis is x, so this direction stays the same however far the wheel has rolled.
        dBodyVectorToWorld(wheel, -1, 0, 0, back);
        add_sphere_terrain_contact(g, vec3{float(p[0]), float(p[1]), float(p[2])}, 1.0f, 1.0f, 0.25f,
                                   vec3{float(back[0]), float(back[1]), float(back[2])}, wheel);
    }
    dVector3 forward;
    dBodyVectorToWorld(d.chassis, 0, 0, -1, forward);
    float hx = static_cast<float>(forward[0]), hz = static_cast<float>(forward[2]);
    const float hl = std::sqrt(hx * hx + hz * hz);
    // A chassis pointing straight up or down has no heading; the zeros are kept instead of
    // dividing by zero.
    if (hl > 0.0f) {
        hx /= hl;
        hz /= hl;
    }
    const float ul = std::sqrt(hx * hx + d.blade_state * d.blade_state + hz * hz);
    if (!(ul > 0.0f)) return;
    // blade_state acts as a slope: heading along -z at 0.5, u is about (0, 0.45, -0.89), so the
    // blade's middle lies 3.1 above and 6.3 ahead of the base.
    const float u[3] = {hx / ul, d.blade_state / ul, hz / ul};
    dVector3 base;
    dBodyGetRelPointPos(d.chassis, 0, -chassis_height, 0, base);
    const float m[3] = {float(base[0]) + blade_distance * u[0], float(base[1]) + blade_distance * u[1],
                        float(base[2]) + blade_distance * u[2]};
    const float half = 0.5f * blade_width;
    // A level vector at right angles to the heading, so the edge stays horizontal even when the
    // chassis rolls. It shortens as the blade tilts, because u then has less horizontal length.
    const float across[3] = {half * u[2], 0.0f, -half * u[0]};
    const float a[3] = {m[0] + across[0], m[1], m[2] + across[2]};
    const float b[3] = {m[0] - across[0], m[1], m[2] - across[2]};
    work_dozer_blade(g, a, b, d.input_c);
}
