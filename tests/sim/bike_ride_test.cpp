// Whole bikes riding on the test race tick over synthetic dirt: settling on
// the suspension and idling, falling over without the dab assist, free
// revving, accelerating through the gears, braking, coasting, riding
// straight and recovering from a push, a steady turn, a kicker jump, a wall
// that throws the rider off and his way back on, a fallen bike stood up,
// arcade steering, the back-up walk, repeatability, and random riding that
// never leaves the finite numbers.
// The figures measured are in the messages.
#include "game/options.h"
#include "game/rider_controls.h"
#include "sim/bike_step.h"
#include "sim/drivetrain.h"
#include "sim/steering.h"
#include "sim/suspension.h"
#include "sim/terrain_collision.h"
#include "support/race_harness.h"
#include "support/support.h"
#include "track/terrain.h"
#include "tools/default_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr int second = 128;  // ticks
const char* const test_bikes[] = {"vr250f(2017)", "450trf(2017)"};

// The shared collision shapes in a data folder of this program's own, so
// the crash test and the rider's collisions with his bike have them.
const bool shapes_written = [] {
    scratch_search_folders folders = use_scratch_search_folders("bike-ride");
    for (const char* name : fixed_shape_files) write_whole_file(folders.data + (name + 1), default_shape_text(name + 1));
    return true;
}();

vec3 frame_velocity(const bike& b) {
    const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
    return {float(v[0]), float(v[1]), float(v[2])};
}
float speed(const bike& b) {
    vec3 v = frame_velocity(b);
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Along the bike's own forward axis (-z).
float forward_speed(const bike& b) {
    vec3 v = frame_velocity(b);
    const dReal* r = dBodyGetRotation(b.bodies[frame_body]);
    return -float(v.x * r[2] + v.y * r[6] + v.z * r[10]);
}
float lean(const bike& b) { return get_body_lean_angle(b.bodies[frame_body]); }
vec3 frame_position(const bike& b) {
    const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
    return {float(p[0]), float(p[1]), float(p[2])};
}
float steering_angle(const bike& b) { return float(dJointGetHingeAngle(b.joints[steering_joint])); }
float vertical_load(const wheel_contact& c) { return c.depth > 0 ? float(c.feedback.f1[1]) : 0.0f; }

// The seat point less the rider body's position along the frame's up axis.
float rider_seat_offset(const bike& b) {
    const bike_info& info = b.info;
    dVector3 seat;
    dBodyGetRelPointPos(b.bodies[frame_body], double(info.rider_position[0]) - info.frame_position[0],
                        double(info.rider_position[1]) - info.frame_position[1],
                        double(info.rider_position[2]) - info.frame_position[2], seat);
    const dReal* p = dBodyGetPosition(b.bodies[rider_body]);
    const dReal* r = dBodyGetRotation(b.bodies[frame_body]);
    return float((seat[0] - p[0]) * r[1] + (seat[1] - p[1]) * r[5] + (seat[2] - p[2]) * r[9]);
}

// Where a torque curve (entry k at 500 k rpm) falls through zero after its
// first point above zero; the curve's end when it never does.
float curve_zero_rpm(const float (&curve)[torque_curve_points]) {
    for (int i = 0; i + 1 < torque_curve_points; ++i)
        if (curve[i] > 0 && curve[i + 1] <= 0) return 500.0f * (float(i) + curve[i] / (curve[i] - curve[i + 1]));
    return 500.0f * (torque_curve_points - 1);
}

// Holds the forward speed with the throttle, in gear with the clutch in.
void ride_at(race_harness& race, bike& b, float target, int ticks) {
    set_rider_clutch(b, 1);
    for (int t = 0; t < ticks; ++t) {
        set_rider_throttle(b, std::clamp(0.3f + 0.2f * (target - forward_speed(b)), 0.0f, 1.0f));
        race.tick();
    }
}

// A sideways shove high on the frame for one tick.
void push_sideways(race_harness& race, bike& b, float force) {
    dBodyAddForceAtRelPos(b.bodies[frame_body], force, 0, 0, 0, 1, 0);
    race.tick();
}

// Flat dirt at height 10 spanning 0..256 ft; beyond it the ground stays flat.
struct flat_race : race_harness {
    flat_race() : race_harness(6, 2.0f, flat_height(10)) {}
};

TEST(BikeRide, SettlesOnItsSuspensionCarriedByItsWheelsAndIdles) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        flat_race race;
        bike& b = race.add_bike(name, 128, 128);
        race.run(3 * second);
        const float weight = 32 * b.total_mass;
        const float front = vertical_load(b.front_contact), rear = vertical_load(b.rear_contact);
        const fork_state fork = get_fork_state(b);
        const shock_state shock = get_shock_state(b);
        const float idle = curve_zero_rpm(b.info.closed_throttle_torque);
        const float rpm = get_engine_rpm(b);
        SCOPED_TRACE(testing::Message() << "front " << front << " + rear " << rear << " lbf of " << weight
                                        << "; fork sag " << fork.compression << ", shock sag " << shock.travel_fraction
                                        << " of travel; " << speed(b) << " ft/s; " << rpm << " rpm, curve idle "
                                        << idle);
        EXPECT_NEAR(front + rear, weight, 0.02f * weight);
        EXPECT_GT(front, 0.35f * weight);
        EXPECT_GT(rear, 0.35f * weight);
        EXPECT_GT(fork.compression, 0.05f);
        EXPECT_LT(fork.compression, 0.5f);
        EXPECT_GT(shock.travel_fraction, 0.1f);
        EXPECT_LT(shock.travel_fraction, 0.5f);
        EXPECT_LT(speed(b), 0.05f);
        EXPECT_NEAR(rpm, idle, 0.02f * idle);
        // The rider starts exactly on the seat: the physics library must have
        // had nothing to say about it.
        EXPECT_EQ(race_harness::physics_messages, 0);
        EXPECT_EQ(race.nonfinite_events, 0);
    }
}

TEST(BikeRide, StandingBikeFallsOverWithoutTheDabAssistAndStandsWithIt) {
    for (const char* name : test_bikes)
        for (int dab : {0, 1}) {
            SCOPED_TRACE(testing::Message() << name << (dab ? " with" : " without") << " the dab assist");
            flat_race race;
            bike& b = race.add_bike(name, 128, 128);
            set_setup_dab_when_stopped(b, dab);
            race.run(second / 2);
            dBodySetAngularVel(b.bodies[frame_body], 0, 0, 0.05);
            race.run(6 * second);
            // The seated rider comes to rest on his springs, not in a chatter
            // between their ranges.
            float seat_low = 1e9f, seat_high = -1e9f;
            for (int t = 0; t < second / 2; ++t) {
                race.tick();
                seat_low = std::min(seat_low, rider_seat_offset(b));
                seat_high = std::max(seat_high, rider_seat_offset(b));
            }
            SCOPED_TRACE(testing::Message() << "lean " << lean(b) << " rad after 6.5 s; rider seat offset "
                                            << seat_low << ".." << seat_high << " ft over the last 0.5 s");
            if (dab) {
                EXPECT_LT(std::fabs(lean(b)), 0.1f);
                EXPECT_LT(seat_high - seat_low, 1e-4f);
            } else {
                EXPECT_GT(std::fabs(lean(b)), 1.0f);
            }
            EXPECT_EQ(b.off_bike_ticks, 0);
        }
}

TEST(BikeRide, FreeRevvingRunsUpToTheTopOfTheCurveAndBackToIdle) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        flat_race race;
        bike& b = race.add_bike(name, 128, 128);
        race.run(second / 2);
        set_rider_clutch(b, 0);
        set_rider_throttle(b, 1);
        float top = 0;
        for (int t = 0; t < 2 * second; ++t) {
            race.tick();
            top = std::max(top, get_engine_rpm(b));
        }
        set_rider_throttle(b, 0);
        race.run(4 * second);
        const float curve_top = curve_zero_rpm(b.info.full_throttle_torque);
        const float idle = curve_zero_rpm(b.info.closed_throttle_torque);
        SCOPED_TRACE(testing::Message() << "top " << top << " rpm (curve " << curve_top << "), then "
                                        << get_engine_rpm(b) << " rpm (idle " << idle << ")");
        EXPECT_NEAR(top, curve_top, 0.02f * curve_top);
        EXPECT_NEAR(get_engine_rpm(b), idle, 0.03f * idle);
        EXPECT_LT(speed(b), 0.1f);
    }
}

TEST(BikeRide, AcceleratesThroughTheGearsToATopSpeedItsGearingAndTorqueGive) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        flat_race race;
        bike& b = race.add_bike(name, 128, 128);
        set_setup_auto_shift(b, 1);
        race.run(second / 2);
        set_rider_clutch(b, 1);
        set_rider_throttle(b, 1);
        std::vector<int> shift_ticks;
        int gear = b.gear;
        float speed_at_20s = 0;
        for (int t = 0; t < 30 * second; ++t) {
            // What the shifting rule reads before this tick's step.
            const float ratio = get_gear_ratio(b);
            const float wheel_rpm =
                float(dJointGetHingeAngleRate(b.joints[rear_axle_joint]) * ratio * rad_per_s_to_rpm);
            race.tick();
            if (b.gear != gear) {
                SCOPED_TRACE(testing::Message() << "shift from gear " << gear + 1 << " at " << wheel_rpm << " rpm");
                EXPECT_EQ(b.gear, gear + 1);
                EXPECT_EQ((current_tick - 1) % 32, 0);
                EXPECT_GT(wheel_rpm, b.info.shift_up_rpm);
                // The next gear lands the engine above its shift-down speed.
                EXPECT_GT(wheel_rpm * get_gear_ratio(b) / ratio, b.info.shift_down_rpm);
                shift_ticks.push_back(race.ticks);
                gear = b.gear;
            }
            if (t == 20 * second) speed_at_20s = forward_speed(b);
        }
        const float top = forward_speed(b);
        const float R = b.info.rear_wheel.ring_radius + b.info.rear_wheel.tyre_radius;
        const float geared = float(get_engine_rpm(b) / rad_per_s_to_rpm) / get_gear_ratio(b) * R;
        const float curve_top = curve_zero_rpm(b.info.full_throttle_torque);
        SCOPED_TRACE(testing::Message() << "top speed " << top << " ft/s in gear " << b.gear + 1 << " at "
                                        << get_engine_rpm(b) << " rpm (curve top " << curve_top
                                        << "), the gearing gives " << geared << " ft/s; "
                                        << shift_ticks.size() << " shifts");
        EXPECT_GE(shift_ticks.size(), 2u);
        EXPECT_NEAR(top, speed_at_20s, 0.01f * top);  // it has reached its top speed
        EXPECT_NEAR(top, geared, 0.03f * top);        // the rear tyre rolls at the geared speed
        EXPECT_GT(get_engine_torque(b), 0.0f);        // and the engine still pulls
        EXPECT_LT(get_engine_rpm(b), curve_top);
        EXPECT_GT(top, 60.0f);
        EXPECT_LT(std::fabs(lean(b)), 0.05f);
        EXPECT_EQ(b.off_bike_ticks, 0);
    }
}

TEST(BikeRide, BothBrakesStopItInAPlausibleDistanceAndCoastingSlowsItByRollingResistance) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        flat_race race;
        bike& b = race.add_bike(name, 128, 128);
        set_rider_gear(b, 2);
        race.run(second / 2);
        ride_at(race, b, 60, 8 * second);
        const float v0 = forward_speed(b);
        const vec3 p0 = frame_position(b);
        set_rider_throttle(b, 0);
        set_rider_clutch(b, 0);
        set_rider_front_brake(b, 1);
        set_rider_rear_brake(b, 1);
        int ticks = 0;
        while (speed(b) > 0.5f && ticks < 10 * second) {
            race.tick();
            ++ticks;
        }
        const vec3 p1 = frame_position(b);
        const float distance = std::hypot(p1.x - p0.x, p1.z - p0.z);
        const float g = v0 * v0 / (2 * distance) / 32;
        SCOPED_TRACE(testing::Message() << "from " << v0 << " ft/s stopped in " << distance << " ft, "
                                        << float(ticks) / second << " s: " << g << " g");
        EXPECT_GT(g, 0.4f);
        EXPECT_LT(g, 1.1f);
        EXPECT_EQ(b.off_bike_ticks, 0);
        EXPECT_LT(std::fabs(lean(b)), 0.05f);

        // Coasting: clutch out, no throttle, no brakes.
        set_rider_front_brake(b, 0);
        set_rider_rear_brake(b, 0);
        ride_at(race, b, 40, 6 * second);
        set_rider_throttle(b, 0);
        set_rider_clutch(b, 0);
        race.run(second / 4);
        const float c0 = forward_speed(b);
        race.run(2 * second);
        const float c1 = forward_speed(b);
        const float decel = (c0 - c1) / 2;
        // The tile's rolling resistance on both wheels lies between its values
        // at zero and at full tyre depth.
        const terrain& ground = *current_terrain;
        const float low = 2 * std::min(ground.tile_roll_resist[0][0][0], ground.tile_roll_resist[0][1][0]);
        const float high = 2 * std::max(ground.tile_roll_resist[0][0][1], ground.tile_roll_resist[0][1][1]);
        SCOPED_TRACE(testing::Message() << "coasting from " << c0 << " to " << c1 << " ft/s in 2 s: " << decel
                                        << " ft/s^2, rolling resistance allows " << low / b.total_mass << ".."
                                        << high / b.total_mass);
        EXPECT_GT(decel, low / b.total_mass);
        EXPECT_LT(decel, high / b.total_mass);
    }
}

// The lean of the line from the middle of the two wheel contacts to the
// centre of mass of all seven bodies, across the direction of travel.
float balancing_lean(const bike& b) {
    double m = 0, c[3] = {0, 0, 0};
    for (dBodyID body : b.bodies) {
        dMass mass;
        dBodyGetMass(body, &mass);
        const dReal* p = dBodyGetPosition(body);
        for (int i = 0; i < 3; ++i) c[i] += mass.mass * p[i];
        m += mass.mass;
    }
    const vec3 f = b.front_contact.point, r = b.rear_contact.point;
    const double d[3] = {c[0] / m - 0.5 * (f.x + r.x), c[1] / m - 0.5 * (f.y + r.y), c[2] / m - 0.5 * (f.z + r.z)};
    vec3 v = frame_velocity(b);
    const double h = std::hypot(v.x, v.z);
    const double across = (d[0] * -v.z + d[2] * v.x) / h;
    return float(std::atan2(std::fabs(across), d[1]));
}

// The bars' tick-to-tick wobble: the largest second difference of the
// steering angle over a stretch.
struct chatter_meter {
    float previous[2] = {0, 0};
    int seen = 0;
    float worst = 0;
    void add(float angle) {
        if (seen >= 2) worst = std::max(worst, std::fabs(angle - 2 * previous[1] + previous[0]));
        previous[0] = previous[1];
        previous[1] = angle;
        ++seen;
    }
};

TEST(BikeRide, RidesStraightWithoutChatterAndRecoversFromASidewaysPush) {
    for (const char* name : test_bikes)
        for (float target : {20.0f, 40.0f})
            for (float direct : {1.0f, 0.0f}) {
                SCOPED_TRACE(testing::Message() << name << " at " << target << " ft/s, direct steering " << direct);
                flat_race race;
                bike& b = race.add_bike(name, 128, 128);
                set_setup_direct_steering(b, direct);
                race.run(second / 2);
                ride_at(race, b, target, 6 * second);
                chatter_meter chatter;
                float worst_lean = 0;
                for (int t = 0; t < 4 * second; ++t) {
                    ride_at(race, b, target, 1);
                    chatter.add(steering_angle(b));
                    worst_lean = std::max(worst_lean, std::fabs(lean(b)));
                }
                push_sideways(race, b, 3000);
                float pushed = 0;
                for (int t = 0; t < second; ++t) {
                    ride_at(race, b, target, 1);
                    pushed = std::max(pushed, std::fabs(lean(b)));
                }
                ride_at(race, b, target, 6 * second);
                SCOPED_TRACE(testing::Message() << "upright within " << worst_lean << " rad, steering wobble "
                                                << chatter.worst << " rad per tick^2; pushed to " << pushed
                                                << " rad, 6 s later " << lean(b) << " rad at "
                                                << forward_speed(b) << " ft/s");
                EXPECT_LT(worst_lean, 0.02f);
                EXPECT_LT(chatter.worst, 1e-3f);
                EXPECT_GT(pushed, 0.02f);
                EXPECT_LT(std::fabs(lean(b)), 0.25f * pushed);
                EXPECT_EQ(b.off_bike_ticks, 0);
            }
}

TEST(BikeRide, ConstantSteeringHoldsASteadyTurnWhoseRadiusFitsLeanAndSpeed) {
    for (const char* name : test_bikes)
        for (float target : {25.0f, 40.0f})
            for (float direct : {1.0f, 0.0f}) {
                SCOPED_TRACE(testing::Message() << name << " at " << target << " ft/s, direct steering " << direct);
                flat_race race;
                bike& b = race.add_bike(name, 128, 128);
                set_setup_direct_steering(b, direct);
                race.run(second / 2);
                ride_at(race, b, target, 6 * second);
                // Direct steering asks for a torque that the leveling balances
                // only slowly; lean-following asks for a lean.
                set_rider_steer(b, direct > 0 ? 0.03f : 0.3f);
                ride_at(race, b, target, (direct > 0 ? 24 : 6) * second);
                // Over two seconds: the lean holds, and the heading turns at
                // the rate that the speed and radius give.
                const float lean0 = lean(b);
                const dReal* r = dBodyGetRotation(b.bodies[frame_body]);
                const float heading0 = std::atan2(float(r[2]), float(r[10]));
                float turned = 0, previous = heading0, path = 0;
                vec3 p = frame_position(b);
                for (int t = 0; t < 2 * second; ++t) {
                    ride_at(race, b, target, 1);
                    r = dBodyGetRotation(b.bodies[frame_body]);
                    float heading = std::atan2(float(r[2]), float(r[10]));
                    float d = heading - previous;
                    if (d > pi) d -= 2 * pi;
                    if (d < -pi) d += 2 * pi;
                    turned += d;
                    previous = heading;
                    vec3 q = frame_position(b);
                    path += std::hypot(q.x - p.x, q.z - p.z);
                    p = q;
                }
                const float radius = path / std::fabs(turned);
                // The tyres are round: a leaning bike stands on their inner
                // sides, so the lean that balances the turn is that of the
                // line from the contacts to the centre of mass.
                const float v = forward_speed(b);
                const float balance = balancing_lean(b);
                const float expected = v * v / (32 * std::tan(balance));
                SCOPED_TRACE(testing::Message() << "lean " << lean0 << " then " << lean(b) << " rad (" << balance
                                                << " from the contacts), radius "
                                                << radius << " ft, lean and speed give " << expected << " ft");
                EXPECT_NEAR(lean(b), lean0, 0.02f);
                EXPECT_GT(std::fabs(lean(b)), 0.05f);
                EXPECT_NEAR(radius, expected, 0.08f * expected);
                EXPECT_EQ(b.off_bike_ticks, 0);
            }
}

// Flat dirt at height 10 along z with a kicker that the bike meets riding
// toward -z: a 3 ft rise over 8 ft ending in a lip at z = 200.
float kicker_height(int, int row) {
    const float z = 2.0f * float(row);
    if (z >= 200 && z <= 208) return 10 + 3 * (208 - z) / 8;
    return 10;
}

TEST(BikeRide, KickerJumpLandsWithoutACrash) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        race_harness race(7, 2.0f, kicker_height);
        bike& b = race.add_bike(name, 128, 480);
        race.run(second / 2);
        set_rider_gear(b, 2);
        while (frame_position(b).z > 215) ride_at(race, b, 40, 1);
        const float v0 = forward_speed(b);
        const int takeoff_before = b.takeoff_tick;
        int crashed_at = -1;
        for (int t = 0; t < 6 * second; ++t) {
            ride_at(race, b, 40, 1);
            if (b.off_bike_ticks > 0 && crashed_at < 0) crashed_at = race.ticks;
        }
        const float airtime = float(b.landing_tick - b.takeoff_tick) / second;
        const vec3 p = frame_position(b);
        SCOPED_TRACE(testing::Message() << "met the kicker at " << v0 << " ft/s, " << airtime
                                        << " s in the air, now at z " << p.z << ", " << forward_speed(b)
                                        << " ft/s, lean " << lean(b) << " rad; thrown off at tick " << crashed_at);
        EXPECT_GT(b.takeoff_tick, takeoff_before);
        EXPECT_GT(b.landing_tick, b.takeoff_tick);
        EXPECT_GT(airtime, 0.3f);
        EXPECT_EQ(crashed_at, -1);
        EXPECT_LT(std::fabs(lean(b)), 0.05f);
        EXPECT_GT(forward_speed(b), 30.0f);
    }
}

// A wall 5 ft high across the track at z = 200 for a bike riding toward -z.
float wall_height(int, int row) { return 2.0f * float(row) < 200 ? 15.0f : 10.0f; }

TEST(BikeRide, WallThrowsTheRiderOffAndHeGetsBackOn) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        race_harness race(7, 2.0f, wall_height);
        bike& b = race.add_bike(name, 128, 500);
        race.run(second / 2);
        set_rider_gear(b, 3);
        float v0 = 0;
        int wall_at = -1, thrown_at = -1, back_at = -1;
        for (int t = 0; t < 40 * second && back_at < 0; ++t) {
            if (thrown_at < 0) {
                v0 = std::max(v0, forward_speed(b));
                if (wall_at < 0 && frame_position(b).z < 205) wall_at = race.ticks;
                ride_at(race, b, 65, 1);
            } else {
                race.tick();
            }
            if (thrown_at < 0 && b.off_bike_ticks > 0) thrown_at = race.ticks;
            if (thrown_at >= 0 && b.off_bike_ticks == 0) back_at = race.ticks;
        }
        SCOPED_TRACE(testing::Message() << "met the wall at " << v0 << " ft/s at tick " << wall_at
                                        << ", thrown off at tick " << thrown_at
                                        << ", back on at tick " << back_at << " after " << b.crash_count
                                        << " crash(es)");
        ASSERT_GE(thrown_at, 0);
        ASSERT_GE(back_at, 0);
        EXPECT_GT(v0, 55.0f);
        EXPECT_LT(thrown_at - wall_at, 32);  // by the impact itself
        // At least the 512 ticks of the countdown, counted while he lay still.
        EXPECT_GE(back_at - thrown_at, 512);
        EXPECT_EQ(dJointGetBody(b.joints[rider_joint], 0), b.bodies[rider_body]);
        EXPECT_EQ(dJointGetBody(b.joints[rider_joint], 1), b.bodies[frame_body]);
        EXPECT_NEAR(rider_seat_offset(b), 0.0f, 1e-3f);
        race.run(2 * second);
        EXPECT_EQ(b.off_bike_ticks, 0);
        EXPECT_EQ(race.nonfinite_events, 0);
    }
}

// One gate 100 ft from the bike in the given direction, the next gate of
// a race in progress: what the realign turns a fallen bike toward.
struct one_gate_course {
    vec3 gate[1];
    int sequence[2] = {0, 0};
    explicit one_gate_course(vec3 point) : gate{point} { set_race_course(gate, sequence, 1, 1, 1, 1); }
    ~one_gate_course() { race_view = bike_race_view{}; }
};

float heading_of(const bike& b) {
    const dReal* r = dBodyGetRotation(b.bodies[frame_body]);
    return std::atan2(-float(r[2]), -float(r[10]));  // of the forward axis, in (x, z)
}

TEST(BikeRide, FallenBikeIsStoodUpAndTurnedTowardTheNextGate) {
    struct row {
        const char* what;
        bool gate;
    } rows[] = {{"free riding", false}, {"racing, the next gate to the left", true}};
    for (const char* name : test_bikes)
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << name << ", " << r.what);
            flat_race race;
            bike& b = race.add_bike(name, 128, 128);
            set_setup_dab_when_stopped(b, 1);
            set_setup_realign_after_fall(b, 1);
            // Lying on its right side at 40 degrees.
            reset_bike(b);
            rotate_bike(b, 0, 0, 1, -0.7f);
            translate_bike(b, 128, 10.05f, 128);
            one_gate_course course({28, 10, 128});
            if (r.gate) b.next_gate = 1;
            const float heading0 = heading_of(b);
            const float lean0 = lean(b);
            race.run(8 * second);
            const float turned = heading_of(b) - heading0;
            SCOPED_TRACE(testing::Message() << "lean " << lean0 << " rad, 8 s later " << lean(b) << " rad, heading turned by "
                                            << turned << " rad toward -x");
            EXPECT_LT(std::fabs(lean(b)), 0.15f);
            EXPECT_EQ(b.off_bike_ticks, 0);
            EXPECT_LT(speed(b), 0.5f);
            if (r.gate) EXPECT_NEAR(turned, pi / 2, 0.15f);  // facing the gate
            else EXPECT_LT(std::fabs(turned), 0.2f);
        }
}

TEST(BikeRide, ArcadePhysicsLeansTheBikeToTheSteeringInput) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        flat_race race;
        bike& b = race.add_bike(name, 128, 128);
        set_setup_arcade_physics(b, 1);
        race.run(second / 2);
        ride_at(race, b, 30, 6 * second);
        const float upright = lean(b);
        set_rider_steer(b, 0.5f);
        ride_at(race, b, 30, 4 * second);
        SCOPED_TRACE(testing::Message() << "lean " << upright << " rad riding straight, " << lean(b)
                                        << " rad steering half right (asks for " << -0.5f * pi / 4 << ") at "
                                        << forward_speed(b) << " ft/s");
        EXPECT_LT(std::fabs(upright), 0.02f);
        EXPECT_NEAR(lean(b), -0.5f * pi / 4, 0.1f);
        EXPECT_EQ(b.off_bike_ticks, 0);
    }
}

TEST(BikeRide, BackUpWalkPaddlesAStoppedBikeBackward) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        flat_race race;
        bike& b = race.add_bike(name, 128, 128);
        race.run(2 * second);
        const vec3 p0 = frame_position(b);
        set_rider_back_up(b, 1);
        race.run(4 * second);
        const vec3 p1 = frame_position(b);
        SCOPED_TRACE(testing::Message() << "moved " << p1.z - p0.z << " ft backward and " << p1.x - p0.x
                                        << " ft sideways in 4 s, lean " << lean(b));
        EXPECT_GT(p1.z - p0.z, 2.0f);  // the bike faces -z
        EXPECT_LT(std::fabs(p1.x - p0.x), 0.5f);
        EXPECT_LT(std::fabs(lean(b)), 0.1f);
        EXPECT_EQ(b.sit_dab, 0.0f) << "the rider's own control is back after every step";
    }
}

// Rolling ground: long waves and short bumps up to about 1.5 ft.
float bumpy_height(int column, int row) {
    const float x = 2.0f * float(column), z = 2.0f * float(row);
    return 10 + std::sin(x * 0.05f) * std::cos(z * 0.043f) + 0.4f * std::sin(x * 0.71f + z * 0.37f) +
           0.25f * std::cos(x * 1.3f - z * 0.9f);
}

// Fresh random controls for a rider every half second.
void randomise_controls(bike& b, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0, 1), signed_unit(-1, 1);
    set_rider_throttle(b, unit(random));
    set_rider_clutch(b, unit(random) < 0.2f ? 0 : 1);
    set_rider_steer(b, signed_unit(random) * signed_unit(random));
    set_rider_lean(b, signed_unit(random));
    set_rider_sit_dab(b, unit(random) < 0.3f ? unit(random) : 0);
    set_rider_front_brake(b, unit(random) < 0.2f ? unit(random) : 0);
    set_rider_rear_brake(b, unit(random) < 0.2f ? unit(random) : 0);
    set_rider_back_up(b, unit(random) < 0.05f ? 1 : 0);
    shift_rider_gear(b, int(random() % 3) - 1);
}

// Every body's pose and velocities and the engine, as bytes.
void append_state(const bike& b, std::vector<unsigned char>& out) {
    auto add = [&](const void* p, std::size_t n) {
        const auto* bytes = static_cast<const unsigned char*>(p);
        out.insert(out.end(), bytes, bytes + n);
    };
    for (dBodyID body : b.bodies) {
        add(dBodyGetPosition(body), 3 * sizeof(dReal));
        add(dBodyGetQuaternion(body), 4 * sizeof(dReal));
        add(dBodyGetLinearVel(body), 3 * sizeof(dReal));
        add(dBodyGetAngularVel(body), 3 * sizeof(dReal));
    }
    add(&b.engine_speed, sizeof b.engine_speed);
    add(&b.drive_angle, sizeof b.drive_angle);
    add(&b.gear, sizeof b.gear);
    add(&b.off_bike_ticks, sizeof b.off_bike_ticks);
}

// Bikes on bumpy ground with random controls from one seed; the state of
// every bike after every tick is appended to the trace when one is given.
struct random_ride {
    race_harness race{7, 2.0f, bumpy_height};
    std::mt19937 random;
    explicit random_ride(int bikes, unsigned seed) : random(seed) {
        for (int i = 0; i < bikes; ++i) {
            bike& b = race.add_bike(test_bikes[i % 2], 80 + 20 * float(i % 5), 200 + 30 * float(i / 5),
                                    float(i) * 0.6f);
            set_setup_auto_shift(b, i % 3 == 0);
            set_setup_dab_when_stopped(b, i % 2);
            set_setup_direct_steering(b, i % 4 == 1 ? 0.0f : 1.0f);
        }
    }
    // Ticks of riding; false as soon as a bike is not finite.
    bool run(int ticks, std::vector<unsigned char>* trace) {
        for (int t = 0; t < ticks; ++t) {
            if (t % (second / 2) == 0)
                for (bike* b : race.bikes) randomise_controls(*b, random);
            race.tick();
            for (bike* b : race.bikes) {
                if (!bike_state_is_finite(*b)) return false;
                if (trace) append_state(*b, *trace);
            }
        }
        return race.nonfinite_events == 0;
    }
};

TEST(BikeRide, TheSameRideTwiceGivesByteIdenticalStates) {
    std::vector<unsigned char> first, second_run;
    {
        random_ride ride(3, 7);
        ASSERT_TRUE(ride.run(10 * second, &first));
    }
    {
        random_ride ride(3, 7);
        ASSERT_TRUE(ride.run(10 * second, &second_run));
    }
    ASSERT_EQ(first.size(), second_run.size());
    std::size_t differ = 0;
    while (differ < first.size() && first[differ] == second_run[differ]) ++differ;
    EXPECT_EQ(differ, first.size()) << "the runs part at byte " << differ << " of " << first.size();
}

TEST(BikeRide, TenBikesWithRandomControlsOnBumpyGroundStayFiniteForMinutes) {
    random_ride ride(10, 2026);
    const int minutes = 2;
    const bool finite = ride.run(minutes * 60 * second, nullptr);
    int crashes = 0;
    float fastest = 0;
    for (bike* b : ride.race.bikes) {
        crashes += b->crash_count;
        fastest = std::max(fastest, speed(*b));
    }
    EXPECT_TRUE(finite) << "after " << ride.race.ticks << " ticks";
    EXPECT_EQ(ride.race.nonfinite_events, 0);
    EXPECT_EQ(race_harness::physics_messages, 0)
        << minutes << " simulated minutes, " << crashes << " crashes, fastest bike now " << fastest << " ft/s";
}

// Places the bike as the race set-up does: from its rest pose, turned and
// moved to the ground at (x, z), raised a quarter foot at a time until
// nothing touches; then the local rider's settings, the defaults but for
// the two under test.
void place_as_the_race_does(bike& b, float x, float z, int arcade, int dab) {
    float h = get_terrain_height(*current_terrain, x, z);
    for (int tries = 0; tries < 4000; ++tries) {
        reset_bike(b);
        translate_bike(b, x, h, z);
        h += 0.25f;
        if (!check_rider_crash(b)) break;
    }
    dJointGroupEmpty(contact_group);
    const int kept[2] = {bike_setup_choices[aid_arcade_physics]->current,
                         bike_setup_choices[aid_dab_when_stopped]->current};
    bike_setup_choices[aid_arcade_physics]->current = arcade;
    bike_setup_choices[aid_dab_when_stopped]->current = dab;
    apply_bike_setup(b);
    bike_setup_choices[aid_arcade_physics]->current = kept[0];
    bike_setup_choices[aid_dab_when_stopped]->current = kept[1];
}

// Flat ground, and ground falling 1 in 10 toward -z (where the bike faces).
float downhill_height(int, int row) { return 10 + 0.2f * float(row); }

TEST(BikeRide, ABikePlacedAtRestSettlesOnTheGroundWithEverySetting) {
    struct ground_case {
        const char* what;
        float (*height)(int, int);
    };
    const ground_case grounds[] = {{"flat", [](int, int) { return 10.0f; }}, {"downhill", downhill_height}};
    for (const ground_case& g : grounds)
        for (int arcade : {1, 0})
            for (int dab : {1, 0})
                for (bool broken_reset : {false, true}) {
                    SCOPED_TRACE(testing::Message() << g.what << ", arcade physics " << arcade << ", dab when stopped "
                                                    << dab << (broken_reset ? ", after the guard's reset" : ""));
                    race_harness race(6, 2.0f, g.height);
                    bike& b = race.add_bike(test_bikes[0], 128, 128);
                    place_as_the_race_does(b, 128, 128, arcade, dab);
                    if (broken_reset) {
                        race.run(second);
                        reset_broken_bike(b);
                    }
                    race_harness::physics_messages = 0;
                    race.run(3 * second);
                    const float ground = get_terrain_height(*current_terrain, frame_position(b).x, frame_position(b).z);
                    const float above = frame_position(b).y - ground;
                    SCOPED_TRACE(testing::Message() << "frame " << above << " ft above the ground after 3 s");
                    EXPECT_EQ(race_harness::physics_messages, 0);
                    EXPECT_EQ(race.nonfinite_events, 0);
                    EXPECT_GT(above, 0.5f * b.info.frame_position[1]);
                    EXPECT_LT(above, 1.5f * b.info.frame_position[1]);
                }
}

}  // namespace
