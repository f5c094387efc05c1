// The test race tick over a synthetic dirt terrain.
#include "support/race_harness.h"

#include "core/memory.h"
#include "game/globals.h"
#include "sim/bike_collisions.h"
#include "sim/bike_step.h"
#include "sim/terrain_collision.h"
#include "track/terrain.h"

#include <algorithm>
#include <cstring>

// Runs bikes through physics ticks on a generated terrain. The constructor fills globals that the
// simulation works on (ode_world, contact_group, current_terrain, race_view) and the destructor
// shuts the physics library down, so only one harness can live at a time. add_bike appends to
// bikes, and tick takes that list through collisions, the world step and step_bike.
// physics_messages is static and not zeroed by the constructor, so it adds up over successive
// harnesses.
int race_harness::physics_messages = 0;

namespace {

void count_message(int, const char*, va_list) { race_harness::physics_messages += 1; }

// The first dirt of the generated tile information.
void set_dirt(terrain& g) {
    const float friction[] = {0.95f, 0.9f, 0.8f}, friction_speed[] = {5, 30, 90};
    for (int i = 0; i < 3; ++i) {
        g.tile_friction[0][i] = friction[i];
        g.tile_friction_speed[0][i] = friction_speed[i];
    }
    const float roll[2][2] = {{6, 18}, {8, 22}}, roll_speed[] = {5, 60};
    for (int i = 0; i < 2; ++i) {
        g.tile_roll_resist[0][i][0] = roll[i][0];
        g.tile_roll_resist[0][i][1] = roll[i][1];
        g.tile_roll_resist_speed[0][i] = roll_speed[i];
    }
}

}  // namespace

std::function<float(int, int)> flat_height(float height) {
    return [height](int, int) { return height; };
}

race_harness::race_harness(int order, float spacing, const std::function<float(int, int)>& height)
    : ground(order, spacing, height) {
    dInitODE2(0);
    dSetMessageHandler(count_message);
    dSetDebugHandler(count_message);
    ode_world = dWorldCreate();
    dWorldSetGravity(ode_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    terrain& g = ground.ground();
    // Every tile gets type 0, the one set_dirt fills; order 3 makes 64 tiles. Map and friction
    // must be set before the copy to current_terrain, which then points into tiles_.
    tiles_.assign(std::size_t(1) << (2 * order), 0);
    g.tile_map = tiles_.data();
    set_dirt(g);
    *current_terrain = g;
    current_tick = 0;
    race_view = bike_race_view{};
}

race_harness::~race_harness() {
    // Bikes go first, while the world that holds their bodies still exists.
    for (bike* b : bikes) destroy_bike(b);
    dJointGroupDestroy(contact_group);
    dWorldDestroy(ode_world);
    contact_group = nullptr;
    ode_world = nullptr;
    *current_terrain = terrain{};
    dSetMessageHandler(nullptr);
    dSetDebugHandler(nullptr);
    dCloseODE();
}

bike& race_harness::add_bike(const char* name, float x, float z, float heading) {
    bike* b = static_cast<bike*>(allocate_or_die(sizeof(bike)));
    std::memset(static_cast<void*>(b), 0, sizeof(bike));
    const bike_info& info = *resolve_bike_info(name);
    // Shapes come from the data folder, when there is one.
    copy_bike_shapes(b->parts, info.parts);
    // The bike is not in the list yet, so the list's size is this bike's index.
    assemble_bike(*b, info, int(bikes.size()));
    if (heading != 0) rotate_bike(*b, 0, 1, 0, heading);
    translate_bike(*b, x, get_terrain_height(*current_terrain, x, z), z);
    bikes.push_back(b);
    return *b;
}

namespace {

float frame_speed2(const bike& b) {
    const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
    // Squares keep the order of speeds, so the sort needs no root.
    return float(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

void race_harness::tick() {
    for (bike* b : bikes) begin_bike_collisions(*b);
    active_.clear();
    for (bike* b : bikes)
        if (is_bike_active(*b)) active_.push_back(b);
    // found_[i] belongs to active_[i], so active_ must not change before the contacts are applied.
    find_terrain_contacts_of(active_, found_);
    for (std::size_t i = 0; i < active_.size(); ++i) apply_bike_terrain_contacts(*active_[i], found_[i]);
    if (bikes.size() > 1) {
        // Pairs in order of speed, fastest first.
        by_speed_.clear();
        for (bike* b : bikes)
            if (is_bike_active(*b)) by_speed_.push_back(b);
        // Equal speeds keep their slot order, so runs with the same input sort alike.
        std::stable_sort(by_speed_.begin(), by_speed_.end(),
                         [](const bike* a, const bike* b) { return frame_speed2(*a) > frame_speed2(*b); });
        collide_bike_list(by_speed_);
    }
    dWorldStep(ode_world, time_step);
    // The step has used these contact joints; left in place they would act again in the next one.
    dJointGroupEmpty(contact_group);
    for (bike* b : bikes) {
        // Checked before step_bike can change the state. A bike counts again on each tick it is
        // found so.
        if (is_bike_active(*b) && !bike_state_is_finite(*b)) nonfinite_events += 1;
        step_bike(*b);
    }
    current_tick += 1;
    ticks += 1;
}

void set_bike_velocity(bike& b, float vx, float vy, float vz) {
    for (dBodyID body : b.bodies) {
        dBodySetLinearVel(body, vx, vy, vz);
        dBodySetAngularVel(body, 0, 0, 0);
    }
}

// Call this after constructing the harness, whose constructor resets race_view.
void set_race_course(std::span<const vec3> gates, std::span<const int> sequence, int first_lap_gates, int lap_gates,
                     int first_lap_switch_points, int lap_switch_points) {
    race_view.gate_points = gates;
    race_view.race_gate_sequence = sequence;
    race_view.first_lap_gate_count = first_lap_gates;
    race_view.lap_gate_count = lap_gates;
    race_view.first_lap_switch_point_count = first_lap_switch_points;
    race_view.lap_switch_point_count = lap_switch_points;
}

void race_harness::run(int count) {
    for (int i = 0; i < count; ++i) tick();
}
