// Whole bikes over the generated data, on flat dirt, driven by the wheel
// contacts, the suspension, the rider's steering controller, the drivetrain
// and the world step alone (the rider held on his seat, no steering
// damper): the sag on both ends, the engine's idle, acceleration through
// the gears under the automatic shifting rule, braking, straight running at
// three speeds that recovers from a nudge of one degree, and a restricted
// lock of 0 at speed. The figures measured are in the messages.
#include "core/fonts.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/globals.h"
#include "sim/bike.h"
#include "sim/drivetrain.h"
#include "sim/rider_steering.h"
#include "sim/steering.h"
#include "sim/suspension.h"
#include "sim/wheel_contacts.h"
#include "support/gl_window.h"
#include "support/small_terrain.h"
#include "support/support.h"
#include "tools/default_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// Set up during static initialisation, before any test runs, because SetUpTestSuite writes the
// generated data into folders.data and the bikes are then loaded from there.
const scratch_search_folders folders = use_scratch_search_folders("bike-forces-gl");

// Flat dirt (the generated tile information's first type) at height 0.
constexpr int order = 8;
constexpr float spacing = 4;  // a field 2048 ft a side
// Bikes run toward -z, so z falls from here. The longest coasting run, 11 s at 70 ft/s, uses about
// 770 ft and ends near z = 1130.
constexpr float start_x = 1024, start_z = 1900;

// The physics library lives for the whole suite, the window, world and ground for one test, and a
// bike from place() to remove(), so one test can try several bikes in turn. The simulation reads
// its world, contact group, terrain and tick from globals, which SetUp fills and TearDown resets.
struct ride_fixture : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(write_default_data(folders.data));
        dInitODE2(0);
    }
    static void TearDownTestSuite() { dCloseODE(); }

    kevo_window* window = nullptr;
    std::unique_ptr<small_terrain> field;
    std::vector<unsigned char> tiles;
    bike* b = nullptr;
    // Owned by the fixture and not by the bike, so remove() has to destroy it separately. Null
    // whenever no bike is placed.
    dJointID seat = nullptr;

    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        shaders_active = 0;
        load_fonts();
        ode_world = dWorldCreate();
        // Feet and seconds: a mass times 32 gives the weight in lbf that the sag test compares
        // with the wheel loads.
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
        field = std::make_unique<small_terrain>(order, spacing, [](int, int) { return 0.0f; });
        terrain& g = field->ground();
        // One zero byte for each of 2^8 x 2^8 = 65536 tiles, which makes the whole field type 0.
        // The terrain keeps a bare pointer into this vector, so it must not be resized or freed
        // while current_terrain is in use.
        tiles.assign(std::size_t(1) << (2 * order), 0);
        g.tile_map = tiles.data();
        // Grip against speed for tile type 0: 0.95 at 5, 0.9 at 30 and 0.8 at 90.
        const float friction[] = {0.95f, 0.9f, 0.8f}, friction_speed[] = {5, 30, 90};
        for (int i = 0; i < 3; ++i) {
            g.tile_friction[0][i] = friction[i];
            g.tile_friction_speed[0][i] = friction_speed[i];
        }
        // The remaining curve points repeat the last one, so the table has no unset entries and
        // stays at 0.8 beyond its third point.
        for (int i = 3; i < tile_curve_points; ++i) {
            g.tile_friction[0][i] = friction[2];
            g.tile_friction_speed[0][i] = friction_speed[2];
        }
        *current_terrain = g;
        current_tick = 0;
    }
    void TearDown() override {
        // Comes first because the bike's bodies and joints live in the world destroyed below. It
        // also clears up after a test that an ASSERT ended before its own remove().
        remove();
        dJointGroupDestroy(contact_group);
        dWorldDestroy(ode_world);
        contact_group = nullptr;
        ode_world = nullptr;
        *current_terrain = terrain{};
        current_tick = 0;
        free_fonts();
        purge_textures(1);
        purge_models(1);
        // Last, so that fonts, textures and models are released while the window still exists.
        close_test_gl_window(window);
    }

    // A bike in its rest pose with its wheels just above the ground; the
    // rider is held on his seat (no rider springs here).
    void place(const char* name) {
        b = create_bike(name, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        translate_bike(*b, start_x, 0.1f, start_z);
        // Fixed in place of the sprung rider joint.
        dJointAttach(b->joints[rider_joint], nullptr, nullptr);
        // The order matters: dJointSetFixed records the relative pose of the two attached bodies
        // at that moment, so the joint must be attached first and the bike must still be in its
        // rest pose.
        seat = dJointCreateFixed(ode_world, nullptr);
        dJointAttach(seat, b->bodies[rider_body], b->bodies[frame_body]);
        dJointSetFixed(seat);
        // At 1 the engine drives the rear wheel; tests that idle, coast or brake set it to 0 after
        // placing the bike.
        b->clutch = 1;
    }

    // Can be called repeatedly: both pointers are cleared, so the call in TearDown does nothing
    // after a test has removed its own bike. The seat goes before the bodies it joins.
    void remove() {
        if (seat) dJointDestroy(seat);
        seat = nullptr;
        if (b) destroy_bike(b);
        b = nullptr;
    }

    // One race tick of this bike: contacts, world step, then the forces for
    // the next step.
    void tick() {
        // Contact joints must exist before the world step to carry the bike, and are emptied right
        // after it, or old contacts would pile up and hold the wheels where they were.
        update_wheel_contact(*current_terrain, b->front_contact, 1);
        update_wheel_contact(*current_terrain, b->rear_contact, 1);
        dWorldStep(ode_world, time_step);
        dJointGroupEmpty(contact_group);
        // ODE clears the accumulated forces at the end of each step, so these are added after it
        // and act in the next one. The first step after place() therefore runs without them.
        apply_fork_force(*b);
        apply_shock_force(*b);
        apply_rider_steering(*b);
        step_drivetrain(*b);
        current_tick += 1;
    }
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) tick();
    }

    const dReal* frame_position() const { return dBodyGetPosition(b->bodies[frame_body]); }
    // Length of the frame's whole velocity, so bouncing or sliding sideways counts as well as
    // running forward.
    double speed() const {
        const dReal* v = dBodyGetLinearVel(b->bodies[frame_body]);
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    double lean() const { return get_body_lean_angle(b->bodies[frame_body]); }
    // Tips the whole bike, moving as it is, about the ground line under its
    // frame (positive toward the left).
    void lean_whole_bike(double angle) {
        // The pivot is the point below the frame at height 0. Heights need no offset because the
        // ground is at 0 too.
        const dReal* f = frame_position();
        const double cx = f[0], cz = f[2];
        dMatrix3 r;
        dRFromAxisAndAngle(r, 0, 0, 1, angle);
        dQuaternion turn;
        dQFromAxisAndAngle(turn, 0, 0, 1, angle);
        auto rotated = [&r](const dReal* v, double out[3]) {
            // A dMatrix3 stores its rows four numbers wide, hence the index step of 4.
            for (int i = 0; i < 3; ++i) out[i] = r[4 * i] * v[0] + r[4 * i + 1] * v[1] + r[4 * i + 2] * v[2];
        };
        // Positions, velocities and orientations all turn by the same angle, so the bodies keep
        // their places relative to each other and the joints are not pulled apart. A point 2 ft up
        // moves about 0.035 ft sideways for one degree.
        for (dBodyID body : b->bodies) {
            const dReal* p = dBodyGetPosition(body);
            const dReal offset[3] = {p[0] - cx, p[1], p[2] - cz};
            double q[3], lv[3], av[3];
            rotated(offset, q);
            rotated(dBodyGetLinearVel(body), lv);
            rotated(dBodyGetAngularVel(body), av);
            dBodySetPosition(body, q[0] + cx, q[1], q[2] + cz);
            dBodySetLinearVel(body, lv[0], lv[1], lv[2]);
            dBodySetAngularVel(body, av[0], av[1], av[2]);
            dQuaternion orientation;
            // The turn stands on the left, so it is applied about the world's z axis after the
            // body's own orientation, not about the body's axis.
            dQMultiply0(orientation, turn, dBodyGetQuaternion(body));
            dBodySetQuaternion(body, orientation);
        }
    }
    // Sets every body moving forward (-z) at the speed, the wheels rolling.
    void launch(double v) {
        for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, -v);
        // A negative spin about x moves the bottom of the tyre toward +z at v, which cancels the
        // forward speed there, so the wheel starts without slip. This takes the axle to lie along
        // world x, as on an upright bike facing -z.
        dBodySetAngularVel(b->bodies[front_wheel_body], -v / (b->info.front_wheel.ring_radius + b->info.front_wheel.tyre_radius), 0, 0);
        dBodySetAngularVel(b->bodies[rear_wheel_body], -v / (b->info.rear_wheel.ring_radius + b->info.rear_wheel.tyre_radius), 0, 0);
    }
    // The long loops stop at the first tick that yields a NaN or infinity, and the ASSERT after
    // them then fails the test.
    bool finite() const {
        for (dBodyID body : b->bodies) {
            const dReal* p = dBodyGetPosition(body);
            const dReal* v = dBodyGetLinearVel(body);
            for (int i = 0; i < 3; ++i)
                if (!std::isfinite(p[i]) || !std::isfinite(v[i])) return false;
        }
        return std::isfinite(b->engine_speed);
    }
};

// The figures go to the output as well as into the failure messages.
void report(const std::string& figures) {
    std::printf("%s: %s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(), figures.c_str());
}

const char* const test_bikes[] = {"vr250f(2017)", "450trf(2017)"};

TEST_F(ride_fixture, StandingBikeSagsOnBothEndsAndIdles) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        std::printf("%s\n", name);
        place(name);
        b->clutch = 0;
        // Three seconds at 128 ticks a second, for the suspension to come to rest before it is
        // measured.
        run(3 * 128);
        ASSERT_TRUE(finite());
        fork_state fork = get_fork_state(*b);
        shock_state shock = get_shock_state(*b);
        const double weight = b->total_mass * 32;
        // Vertical force on each wheel from the last world step. The feedback is kept in the wheel
        // contact, so it can still be read after the contact joints are gone.
        const double carried = b->front_contact.feedback.f1[1] + b->rear_contact.feedback.f1[1];
        std::ostringstream figures;
        figures << "fork sag " << fork.compression << ", shock sag " << shock.travel_fraction << ", wheels carry "
                << carried << " lbf of " << weight << " (front " << b->front_contact.feedback.f1[1] << "), speed "
                << speed() << " ft/s, engine " << get_engine_rpm(*b) << " rpm, lean " << lean();
        report(figures.str());
        SCOPED_TRACE(figures.str());
        EXPECT_GT(fork.compression, 0.1);
        EXPECT_LT(fork.compression, 0.5);
        EXPECT_GT(shock.travel_fraction, 0.1);
        EXPECT_LT(shock.travel_fraction, 0.6);
        EXPECT_NEAR(carried, weight, 0.02 * weight);
        // With the sum held within 2% of the weight, at least 30% on each end also means at most
        // 72% on the other.
        EXPECT_GT(b->front_contact.feedback.f1[1], 0.3 * weight);
        EXPECT_GT(b->rear_contact.feedback.f1[1], 0.3 * weight);
        EXPECT_LT(speed(), 0.05);
        EXPECT_NEAR(get_engine_rpm(*b), 1500, 5);
        // Needed before the next place(), which overwrites the bike and seat pointers without
        // destroying anything.
        remove();
    }
}

TEST_F(ride_fixture, FullThrottleShiftsUpUnderTheRuleAndBothBrakesStopIt) {
    for (const char* name : test_bikes) {
        SCOPED_TRACE(name);
        std::printf("%s\n", name);
        place(name);
        set_setup_auto_shift(*b, 1);
        run(128);  // settle
        b->throttle = 1;
        std::ostringstream log;
        int gear = b->gear, shifts = 0;
        double top = 0;
        int ticks = 0;
        for (; ticks < 40 * 128 && finite(); ++ticks) {
            tick();
            // tick() has already advanced the counter, so the shift happened at current_tick - 1.
            // With a multiple of 32 required, ticks 32 and 64 pass and 33 fails.
            if (b->gear != gear) {
                log << " gear " << b->gear + 1 << " at " << speed() << " ft/s (tick " << current_tick - 1 << ")";
                EXPECT_EQ((current_tick - 1) % 32, 0) << "shifts only every 32nd tick";
                EXPECT_EQ(b->gear, gear + 1) << "accelerating: only up";
                gear = b->gear;
                ++shifts;
            }
            top = std::max(top, speed());
        }
        ASSERT_TRUE(finite());
        const std::string shifting =
            "shifts:" + log.str() + ", top " + std::to_string(top) + " ft/s, lean " + std::to_string(lean());
        report(shifting);
        SCOPED_TRACE(shifting);
        EXPECT_GE(shifts, 4);
        EXPECT_LT(std::fabs(lean()), 0.1) << "stays upright";
        // Top speed against the gearing: at most the rev limit in top gear.
        const float top_ratio = get_gear_ratio(*b);
        // Engine rpm becomes rad/s, division by the ratio gives wheel rad/s, and the rolling
        // radius turns that into ft/s, with 5 ft/s to spare. The ratio is that of the gear the run
        // ended in; a lower gear has a larger ratio and so a stricter limit.
        const double limit = b->info.top_rpm / rad_per_s_to_rpm / top_ratio *
                             (b->info.rear_wheel.ring_radius + b->info.rear_wheel.tyre_radius) + 5;
        EXPECT_GT(top, 60.0);
        EXPECT_LT(top, limit);

        b->throttle = 0;
        b->clutch = 0;
        b->front_brake = b->rear_brake = 1;
        const double from = speed();
        const double z0 = frame_position()[2];
        int brake_ticks = 0;
        // The cap of 20 s ends the loop for a bike that does not stop, which the speed check below
        // then reports.
        while (speed() > 0.5 && brake_ticks < 20 * 128) {
            tick();
            ++brake_ticks;
        }
        // Positive because the bike runs toward -z. It is compared with v*v / (2a): from 80 ft/s,
        // 1 g gives 100 ft and 0.3 g gives 333 ft, and the stop must fall between them.
        const double distance = z0 - frame_position()[2];
        const std::string braking = "braking from " + std::to_string(from) + " ft/s: " + std::to_string(distance) +
                                    " ft in " + std::to_string(brake_ticks / 128.0) + " s";
        report(braking);
        SCOPED_TRACE(braking);
        EXPECT_LT(speed(), 0.5);
        // Between a perfect stop on this dirt (about 0.9 g) and a poor one.
        EXPECT_GT(distance, from * from / (2 * 32 * 1.0));
        EXPECT_LT(distance, from * from / (2 * 32 * 0.3));
        remove();
        // Starts the next bike's shift schedule from tick 0, as for the first.
        current_tick = 0;
    }
}

TEST_F(ride_fixture, StraightRunningRecoversFromANudgeOfOneDegree) {
    for (const char* name : test_bikes) {
        for (double v : {20.0, 40.0, 70.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(v) + " ft/s");
            std::printf("%s at %g ft/s\n", name, v);
            place(name);
            run(64);
            // With the drive released the bike coasts, so the check that it keeps its speed within
            // 1 ft/s measures losses alone.
            b->clutch = 0;
            launch(v);
            run(128);
            // Negative, so the nudge is to the right, after one second of undisturbed running.
            lean_whole_bike(-pi / 180);
            double worst = 0, half_way = 0;
            std::ostringstream trace;
            for (int i = 0; i < 10 * 128 && finite(); ++i) {
                if (i % 128 == 0) trace << " " << lean();
                if (i == 5 * 128) half_way = lean();
                tick();
                worst = std::max(worst, std::fabs(lean()));
            }
            ASSERT_TRUE(finite());
            const std::string leaning = "lean every second:" + trace.str() + "; after 10 s " + std::to_string(lean()) +
                                        ", worst " + std::to_string(worst) + ", speed " + std::to_string(speed());
            report(leaning);
            SCOPED_TRACE(leaning);
            EXPECT_LT(worst, 1.5 * pi / 180);
            EXPECT_LT(std::fabs(lean()), 0.7 * pi / 180) << "on its way back upright";
            // Catches a bike that settles into a steady small lean: 0.6 degrees at both 5 s and 10
            // s would pass the limit above but fail here.
            EXPECT_LT(std::fabs(lean()), std::fabs(half_way)) << "still recovering";
            EXPECT_NEAR(speed(), v, 1);
            remove();
        }
    }
}

TEST_F(ride_fixture, RestrictedLockOfZeroStillSteersAtSpeed) {
    place("vr250f(2017)");
    set_setup_restricted_lock_angle(*b, 0);
    run(64);
    b->clutch = 0;
    launch(60);
    double lowest_saturation = 1, highest_saturation = 0, widest_lean = 0;
    for (int i = 0; i < 4 * 128 && finite(); ++i) {
        // One weave takes 256 ticks, or 2 s, so the run holds two. The input first peaks at 0.3 at
        // tick 64.
        b->steer = float(0.3 * std::sin(i * 2 * pi / 256));  // a slow weave
        tick();
        // Checked separately because finite() does not look at the saturation, which a lock of 0
        // could upset without disturbing the bodies at once.
        ASSERT_TRUE(std::isfinite(b->steer_saturation)) << "tick " << i;
        lowest_saturation = std::min<double>(lowest_saturation, b->steer_saturation);
        highest_saturation = std::max<double>(highest_saturation, b->steer_saturation);
        widest_lean = std::max(widest_lean, std::fabs(lean()));
    }
    ASSERT_TRUE(finite());
    const std::string figures = "saturation " + std::to_string(lowest_saturation) + " .. " +
                                std::to_string(highest_saturation) + ", widest lean " + std::to_string(widest_lean) +
                                ", speed " + std::to_string(speed());
    report(figures);
    // In radians: the lean must exceed about 1 degree, so the steering did something, yet stay
    // below about 46 degrees, so the bike did not fall.
    EXPECT_GT(widest_lean, 0.02) << figures << ": the input still leans the bike";
    EXPECT_LT(widest_lean, 0.8) << figures;
}

}  // namespace
