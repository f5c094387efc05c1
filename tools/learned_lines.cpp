// Riding the default tracks for their learned lines: the course's ground
// as a terrain record, its gates through the game's own reader, one bike
// at a time on the game's race tick, steered along the centre line (moved
// across it per run) by a lean-and-roll-rate controller with a speed plan
// from the grip in the corners and the jumps' lips and landings, adapted
// over runs to the limit of a clean ride; then computer riders race on the
// lines so that they carry run statistics.
#include "tools/learned_lines.h"

#include "core/file_stream.h"
#include "core/globals.h"
#include "core/memory.h"
#include "core/random.h"
#include "game/auto_pilot.h"
#include "game/best_lines.h"
#include "game/classification.h"
#include "game/learned_lines.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "sim/bike.h"
#include "sim/bike_info.h"
#include "sim/bike_step.h"
#include "sim/collision_shapes.h"
#include "sim/globals.h"
#include "sim/steering.h"
#include "sim/terrain_collision.h"
#include "tools/default_shapes.h"
#include "tools/default_tileinfo.h"
#include "tools/default_tracks.h"
#include "tools/track_course.h"
#include "tools/track_objects.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <vector>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int second = 128;  // ticks

// ---- The course as a track of the game ----

// The friction and rolling-resistance curves of the default tile types,
// from the statements of the default "tileinfo" (its textures are not
// needed to ride).
void set_default_tile_grip(terrain& g) {
    std::istringstream in(default_tileinfo_text());
    std::string line;
    int t = 0, friction = 0, roll = 0;
    auto start_type = [&] {
        for (int k = 0; k < tile_curve_points; ++k) {
            g.tile_friction[t][k] = 1.0f;
            g.tile_friction_speed[t][k] = 0;
            g.tile_roll_resist[t][k][0] = 5.0f;
            g.tile_roll_resist[t][k][1] = 15.0f;
            g.tile_roll_resist_speed[t][k] = 0;
        }
        friction = roll = 0;
    };
    start_type();
    while (std::getline(in, line) && t < max_tile_types) {
        float a = 0, b = 0, c = 0;
        if (std::sscanf(line.c_str(), "friction %f %f", &a, &b) == 2 && friction < tile_curve_points) {
            g.tile_friction[t][friction] = a;
            g.tile_friction_speed[t][friction++] = b;
        } else if (std::sscanf(line.c_str(), "roll_resist %f %f %f", &a, &b, &c) == 3 && roll < tile_curve_points) {
            g.tile_roll_resist[t][roll][0] = a;
            g.tile_roll_resist[t][roll][1] = b;
            g.tile_roll_resist_speed[t][roll++] = c;
        } else if (line == "addtile") {
            t += 1;
            if (t < max_tile_types) start_type();
        }
    }
    g.tile_count = t;
}

// A folder of its own for the files a ride reads and writes by path (the
// bike shapes, the gates, the lines), so a ride uses none of the search
// folders of the process; removed with everything in it.
class scratch_folder {
  public:
    scratch_folder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/bv-lines-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~scratch_folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    bool write(const std::string& name, const std::string& bytes) const {
        file_handle out(open_file(file(name).c_str(), "wb"));
        return out && write_file_bytes(out.get(), {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}) ==
                          int(bytes.size());
    }
    std::string read(const std::string& name) const {
        std::string bytes;
        file_handle in(open_file(file(name).c_str(), "rb"));
        if (!in) return bytes;
        for (int ch; (ch = read_file_char(in.get())) >= 0;) bytes += char(ch);
        return bytes;
    }

  private:
    std::string path_;
};

// The physics world, the ground and the gates of one course, and the race
// settings of a ride; everything is put back when the ride ends.
class course_world {
  public:
    course_world(const default_track& track, const course& c, const scratch_folder& folder)
        : folder_(folder), track_name_(track.folder) {
        dInitODE2(0);
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);

        terrain& g = *current_terrain;
        g = terrain{};
        g.grid_order = c.design.grid_order;
        g.grid_size = c.field_size;
        g.spacing = c.design.spacing;
        g.double_spacing = 2 * c.design.spacing;
        g.size = c.design.spacing * float(c.field_size - 1);
        g.detail_scale = 1.0f;
        heights_ = c.heights;
        tiles_ = c.tile_map;
        g.heights = heights_.data();
        g.tile_map = tiles_.data();
        const auto [low, high] = std::minmax_element(heights_.begin(), heights_.end());
        g.min_height = *low;
        g.max_height = *high;
        set_default_tile_grip(g);

        for (const char* name : fixed_shape_files) folder_.write(name + 1, default_shape_text(name + 1));
        // The gates without the start places, which would bring start-gate
        // statues.
        const std::string gates = timing_gates_text(c);
        if (folder_.write("timing_gates", gates.substr(gates.find("checkpoints:"))))
            read_timing_gates(folder_.file("timing_gates").c_str());

        track_dir = track_name_.data();
        saved_roost_ = roost_frequency;
        roost_frequency = 0;
        erode_rate = 0;
        race_duration_ticks = 0;
        line_file_index = -1;
    }

    ~course_world() {
        for (int s = 0; s < rider_slot_count; ++s) remove_rider(s);
        save_learned_lines();  // only clears: no file index is set
        free_timing_gates();
        track_dir = nullptr;
        roost_frequency = saved_roost_;
        *current_terrain = terrain{};
        running_order_count = 0;
        race_finished = 0;
        current_tick = 0;
        race_start_tick = 0;
        race_lap_count = half_time_leader_lap = 1000000;
        dJointGroupDestroy(contact_group);
        dWorldDestroy(ode_world);
        contact_group = nullptr;
        ode_world = nullptr;
        sync_bike_race_view();
        dCloseODE();
    }

    course_world(const course_world&) = delete;
    course_world& operator=(const course_world&) = delete;

    bool has_gates() const { return race_has_gates() && racing_line_slots != nullptr; }

    // A bike of the definition in slot s, with the shapes of this folder,
    // settled on the ground at (x, z) facing along (dx, dz).
    bike& add_rider(int s, const char* bike_name, float x, float z, float dx, float dz, int mode) {
        bike* b = static_cast<bike*>(allocate_or_die(sizeof(bike)));
        std::memset(static_cast<void*>(b), 0, sizeof(bike));
        const bike_info& info = *resolve_bike_info(bike_name);
        const bike_part_files& files = info.parts;
        auto shape = [&](const char* name) { return copy_collision_shape(folder_.file(name + 1).c_str()); };
        b->parts.frame_shape = shape(files.frame_shape);
        b->parts.fork_upper_shape = shape(files.fork_upper_shape);
        b->parts.fork_lower_shape = shape(files.fork_lower_shape);
        b->parts.swingarm_shape = shape(files.swingarm_shape);
        b->parts.rider_shape = shape(files.rider_shape);
        b->parts.front_wheel_shape = shape(files.front_wheel_shape);
        b->parts.rear_wheel_shape = shape(files.rear_wheel_shape);
        assemble_bike(*b, info, s);
        const float heading = float(std::atan2(-dx, -dz));
        float h = get_terrain_height(*current_terrain, x, z);
        for (int tries = 0; tries < 400; ++tries) {
            reset_bike(*b);
            rotate_bike(*b, 0, 1, 0, heading);
            translate_bike(*b, x, h, z);
            h += 0.25f;
            if (!check_rider_crash(*b)) break;
        }
        enable_bike(*b);
        rider_slots[s] = b;
        rider_slot_modes[s] = mode;
        return *b;
    }

    void remove_rider(int s) {
        if (!rider_slots[s]) return;
        destroy_bike(rider_slots[s]);
        rider_slots[s] = nullptr;
        rider_slot_modes[s] = mode_history;
    }

    // A new race on the clock: no one has passed a gate.
    void start_race(int start_tick, int laps) {
        current_tick = 0;
        race_start_tick = start_tick;
        start_signal_ticks = start_tick > 5 * second ? 5 * second : 0;
        race_extra_laps = race_lap_count = laps;
        half_time_leader_lap = (laps + 1) / 2;
        race_finished = 0;
        running_order_count = 0;
        reset_line_picks();
        sync_bike_race_view();
        update_race_classification();
    }

    // Every switch point has at least `lines` lines to pick from.
    bool every_switch_point_has(int lines) const {
        const int indices = first_lap_switch_point_count + lap_switch_point_count;
        for (int k = 0; k < indices; ++k) {
            int found = 0;
            for (int j = 0; j < racing_line_slots_per_switch_point; ++j)
                found += racing_line_slots[k * racing_line_slots_per_switch_point + j].point_count > 0;
            if (found < lines) return false;
        }
        return true;
    }

    // At every weighting level the cheapest closed lap is reached by a first
    // lap from the start, so the best chains and the line pick's look-ahead
    // lead a rider from the gate onto the lap.
    bool every_level_reaches_the_lap() const {
        for (int level = 0; level <= 3; ++level) {
            const best_chain_costs costs = find_best_chain_costs(level);
            if (costs.lap >= no_chain_cost || costs.first_lap >= no_chain_cost) return false;
        }
        return true;
    }

    // The lines learned so far cleared.
    void forget_lines() { save_learned_lines(); }

    // The table as the game's writer writes it, and the table cleared.
    std::string take_lines() {
        const std::string name = "lines";
        bool written = false;
        {
            file_handle out(open_file(folder_.file(name).c_str(), "wb"));
            written = out && write_line_table(out.get()) && flush_file(out.get()) == 0;
        }
        save_learned_lines();
        return written ? folder_.read(name) : std::string();
    }

  private:
    const scratch_folder& folder_;
    std::string track_name_;
    std::vector<float> heights_;
    std::vector<uint8_t> tiles_;
    int saved_roost_ = 0;
};

// ---- The path-following rider ----

float frame_speed(const bike& b) {
    const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// How one run rides: across the centre line (feet, to the left of travel),
// swaying by a slow wave along the lap.
struct ride_style {
    float offset;
    float sway;        // feet of the wave
    float sway_phase;  // radians
    float start_across = 0;  // of the start place, left for the line over the start straight
};

// Feet from the start row onto a run's line: long enough that the lines
// from the start places keep their lanes through the first corner and over
// the first jump, where a field merging onto a few lines brakes on the
// take-off face and falls.
constexpr float start_merge = 400.0f;

// Feet to the left of the centre line at which a run rides at course foot i
// (counted on past the lap for later laps).
float across_at(const course& c, const ride_style& style, int i) {
    const float limit = c.design.width / 2 - 5.0f;
    const float wave = style.sway * float(std::sin(2 * pi * double(i) / 420.0 + style.sway_phase));
    const float line = std::clamp(style.offset + wave, -limit, limit);
    // From the start place onto the line, feet counted on from the start row.
    const float from_start = (float(i) - start_row_along) / start_merge;
    if (from_start >= 1 || from_start < 0) return line;
    const float w = from_start * from_start * (3 - 2 * from_start);
    return style.start_across + (line - style.start_across) * w;
}

const course_point& course_foot(const course& c, int i) {
    const int n = int(c.line.size());
    return c.line[std::size_t(loop_index(i, n))];
}

// Across the centre line by run, and the pace of each skill level
// (novice, amateur, expert) against the adapted plan.
constexpr float learning_offsets[4] = {-4.0f, 0.5f, 4.0f, -2.0f};
constexpr float skill_paces[3] = {0.7f, 0.8f, 0.9f};

constexpr float braking = 20.0f;      // ft/s^2 the plan leaves to slow down
constexpr float top_speed = 100.0f;   // ft/s
constexpr float feature_speed = 18.0f;  // ft/s over bumps and rollers at first

// The speeds a run plans along the lap, one per foot: a limit from the grip
// of the tyres on the ground and the bank of the berm in corners, and from
// the lips and landings of the jumps, times a gain that the runs adapt (up
// where a run was clean, down where it crashed or left its line), with the
// braking room to slower feet ahead.
class speed_plan {
  public:
    explicit speed_plan(const course& c) : c_(c), n_(int(c.line.size())), gain_(std::size_t(n_), 0.8f),
                                           ceiling_(std::size_t(n_), 1.6f), base_(std::size_t(n_)) {
        const terrain& g = *current_terrain;
        for (int i = 0; i < n_; ++i) {
            const course_point& q = c.line[std::size_t(i)];
            // Tyre grip on the tile here and the help of the berm's bank.
            const int last = (1 << g.grid_order) - 1;
            const int column = std::clamp(int(q.x * 0.5f / g.spacing), 0, last);
            const int row = std::clamp(int(q.z * 0.5f / g.spacing), 0, last);
            const float mu = g.tile_friction[g.tile_map[(row << g.grid_order) + column] % max_tile_types][1];
            const float bank = std::max(q.bank, 0.0f) / c.design.width;
            const float held = std::min((mu + bank) / std::max(1 - mu * bank, 0.2f), 1.1f);
            base_[std::size_t(i)] = {32 * 0.8f * held, std::fabs(q.face_slope) > 0.08f ? feature_speed : top_speed};
        }
        set_jump_speeds();
    }

    // The plan of a run on its own line.
    void prepare(const ride_style& style, float pace) {
        std::vector<float> limit(static_cast<std::size_t>(n_));
        for (int i = 0; i < n_; ++i) {
            const course_point& q = c_.line[std::size_t(i)];
            const float tighter = 1 - q.curvature * across_at(c_, style, i);
            const float curvature = std::max(std::fabs(q.curvature / std::max(tighter, 0.5f)), 0.0001f);
            const corner& b = base_[std::size_t(i)];
            limit[std::size_t(i)] = pace * gain_[std::size_t(i)] * std::min(std::sqrt(b.grip / curvature), b.speed);
        }
        // The braking room, round the loop twice.
        wanted_ = limit;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = n_ - 1; i >= 0; --i) {
                const float next = wanted_[std::size_t((i + 1) % n_)];
                wanted_[std::size_t(i)] = std::min(wanted_[std::size_t(i)], std::sqrt(next * next + 2 * braking));
            }
    }
    float wanted(int i) const { return wanted_[std::size_t(loop_index(i, n_))]; }

    // A run crashed or left its line at foot `at`: slower from well before
    // it, and never as fast there again.
    void lower(int at) {
        for (int k = -160; k <= 20; ++k) {
            const std::size_t i = std::size_t(loop_index(at + k, n_));
            gain_[i] *= 0.85f;
            ceiling_[i] = std::min(ceiling_[i], gain_[i]);
        }
    }
    // Faster where a run rode clean; false when nothing could rise.
    bool raise(const std::vector<bool>& troubled) {
        bool rose = false;
        for (std::size_t i = 0; i < gain_.size(); ++i) {
            if (troubled[i] || gain_[i] >= ceiling_[i]) continue;
            gain_[i] = std::min(gain_[i] * 1.08f, ceiling_[i]);
            rose = true;
        }
        return rose;
    }

  private:
    struct corner {
        float grip;   // lateral ft/s^2
        float speed;  // ft/s at most
    };

    float height(int i) const { return course_foot(c_, i).base + course_foot(c_, i).feature; }

    // At every lip (a rise that ends in a drop), the speed whose flight
    // comes down on the landing face past the top, short of its foot.
    void set_jump_speeds() {
        for (int i = 1; i < n_; ++i) {
            const float rise = course_foot(c_, i).feature - course_foot(c_, i - 3).feature;
            const float after = course_foot(c_, i + 2).feature - course_foot(c_, i).feature;
            if (rise < 0.3f || after > -0.05f * 2 || course_foot(c_, i).feature < 3.5f) continue;
            // The landing: where the features fall back to the ground after
            // this lip.
            int land_top = -1, land_end = -1;
            for (int k = i + 1; k < i + 90; ++k) {
                const float fall = course_foot(c_, k + 1).feature - course_foot(c_, k).feature;
                if (land_top < 0 && k > i + 2 && fall < -0.08f) land_top = k;
                if (land_top >= 0 && (fall > -0.02f || course_foot(c_, k).feature < 0.2f)) {
                    land_end = k;
                    break;
                }
            }
            if (land_top < 0 || land_end < 0) continue;
            const float slope = (height(i) - height(i - 3)) / 3;
            const double angle = std::atan(double(slope));
            for (float v = 12; v < 70; v += 0.5f) {
                // Where the flight meets the ground.
                int touch = -1;
                const double vx = v * std::cos(angle), vy = v * std::sin(angle);
                for (int k = i + 1; k < i + 150; ++k) {
                    const double t = double(k - i) / vx;
                    if (double(height(i)) + 1.0 + vy * t - 16 * t * t < double(height(k)) + 1.0) {
                        touch = k;
                        break;
                    }
                }
                if (touch < land_top + (land_end - land_top) / 4) continue;
                // Up to the lip at that speed, and no faster.
                for (int k = i - 40; k <= i; ++k) {
                    corner& b = base_[std::size_t(loop_index(k, n_))];
                    b.speed = std::max(v, b.speed == top_speed ? 0.0f : b.speed);
                }
                break;
            }
        }
    }

    const course& c_;
    int n_;
    std::vector<float> gain_, ceiling_;
    std::vector<corner> base_;
    std::vector<float> wanted_;
};

class path_follower {
  public:
    path_follower(const course& c, const ride_style& style, const speed_plan& plan)
        : c_(c), style_(style), plan_(plan), n_(int(c.line.size())) {}

    // The course foot nearest the bike, searched near the last one.
    void locate(const bike& b) {
        const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
        int best = cursor_;
        double best_d = 1e30;
        for (int k = -10; k <= 80; ++k) {
            const course_point& q = point(cursor_ + k);
            const double dx = p[0] - q.x, dz = p[2] - q.z, d = dx * dx + dz * dz;
            if (d < best_d) {
                best_d = d;
                best = cursor_ + k;
            }
        }
        cursor_ = best;
    }
    void place_at(int along) { cursor_ = along; }
    float off_line() const { return off_line_; }
    // Feet beyond the racing surface's edge, 0 on it.
    float off_course(const bike& b) const {
        const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
        const course_point& q = point(cursor_);
        const float across = float((p[0] - q.x) * -q.dir_z + (p[2] - q.z) * q.dir_x);
        return std::max(std::fabs(across) - c_.design.width / 2, 0.0f);
    }
    int travelled() const { return cursor_; }

    void line_point(int i, float& x, float& z) const {
        const course_point& q = point(i);
        const float across = across_at(c_, style_, i);
        x = q.x - q.dir_z * across;
        z = q.z + q.dir_x * across;
    }

    void steer(bike& b) {
        locate(b);
        const dBodyID frame = b.bodies[frame_body];
        const dReal* p = dBodyGetPosition(frame);
        const dReal* vel = dBodyGetLinearVel(frame);
        const float v = frame_speed(b);

        // The velocity frame: back against the motion, lateral across it.
        double back[3] = {0, 0, 1};
        if (v > 0.5f)
            for (int k = 0; k < 3; ++k) back[k] = -vel[k] / v;
        else {
            const dReal* r = dBodyGetRotation(frame);
            back[0] = r[2], back[1] = r[6], back[2] = r[10];
        }
        const double lateral[3] = {back[2], 0, -back[0]};
        const int ahead = int(std::clamp(12.0f + 0.6f * v, 14.0f, 45.0f));
        float ax, az;
        line_point(cursor_ + ahead, ax, az);
        const double tx = ax - p[0], tz = az - p[2];
        double a = tx * lateral[0] + tz * lateral[2];
        const double forward = -(tx * back[0] + tz * back[2]);
        double radius;
        if (forward <= 0) {
            radius = a >= 0 ? 10 : -10;
        } else {
            if (std::fabs(a) < 0.000001) a = a < 0 ? -0.000001 : 0.000001;
            radius = (a * a + forward * forward) / (2 * a);
        }
        const float lean = get_body_lean_angle(frame);
        float target = float(std::atan2(-double(v) * v / radius, 32.0));
        // Over jumps and bumps the bike stays near upright; in the air it
        // cannot lean at all.
        const float rough = roughness_ahead(40);
        const float lean_limit = 0.8f - 0.6f * std::clamp(rough * 4, 0.0f, 1.0f) * std::clamp((v - 8) / 8, 0.0f, 1.0f);
        target = std::clamp(target, -lean_limit, lean_limit);
        if (v < 7.5f) target = 0;
        else if (v < 10) target *= std::clamp((v - 7.5f) * 0.4f, 0.0f, 1.0f);

        // Roll toward the wanted lean through the roll rate.
        const float limit = float(pi);
        float e = (target - lean) * 3;
        const bool toward_upright = (e < 0 && lean >= 0) || (e >= 0 && lean < 0);
        e = std::clamp(e, -(toward_upright ? 2 : 1) * limit, (toward_upright ? 2 : 1) * limit);
        set_setup_full_lock_speed(b, 1.0f);
        set_setup_restricted_lock_speed(b, 50.0f);
        const float lock_degrees = 1 + 4 * std::clamp(std::fabs(e) / limit, 0.0f, 1.0f);
        set_setup_restricted_lock_angle(b, std::clamp(lock_degrees * float(pi / 180), 0.0f, float(pi / 4)));
        dVector3 w;
        const dReal* spin = dBodyGetAngularVel(frame);
        dBodyVectorFromWorld(frame, spin[0], spin[1], spin[2], w);
        const float wz = float(w[2]);
        const float d = std::clamp(e - wz, -0.125f, 0.125f);
        const float roll = 4 * (wz - (e - d));
        const float free_wheel = compute_steer_input(b, get_front_slip_angle(b));
        // Over bumps a hard steer at a landing throws the bike over.
        const float steer_limit = 1.0f - 0.6f * std::clamp(rough * 4, 0.0f, 1.0f);
        // A sliding front tyre is steered into its slide instead.
        const vec3& slide = b.front_contact.point_velocity;
        const float sliding = std::clamp(
            (std::sqrt(slide.x * slide.x + slide.y * slide.y + slide.z * slide.z) - 4) * -0.25f, 0.0f, 1.0f);
        const float gripping = free_wheel + (roll - free_wheel) * sliding;
        const float steer_input = std::clamp(b.front_contact.depth > 0 ? gripping : free_wheel, -steer_limit, steer_limit);
        set_rider_steer(b, steer_input);

        // Speed: what the plan allows here, a little ahead of the bike.
        float wanted = std::max(plan_.wanted(cursor_ + 4), 12.0f);
        // Off the line or facing away from it: slowly back onto it.
        float lx, lz;
        line_point(cursor_, lx, lz);
        off_line_ = float(std::hypot(p[0] - lx, p[2] - lz));
        if (off_line_ > 10 || forward <= 0) wanted = 10;
        const float error = wanted - v;
        const bool airborne = b.front_contact.depth <= 0 && b.rear_contact.depth <= 0;
        set_rider_throttle(b, airborne ? 0.3f : std::clamp(0.6f + 0.25f * error, 0.0f, 1.0f));
        const float brake = airborne ? 0.0f : std::clamp((-error - 1.5f) * 0.15f, 0.0f, 1.0f);
        // No front brake into bumps: the fork would dive.
        set_rider_front_brake(b, rough < 0.05f ? brake : 0.0f);
        set_rider_rear_brake(b, brake);
        set_rider_sit_dab(b, v < 4 ? 1.0f : 0.0f);
        // After a crash the launch starts again with the clutch out.
        clutch_ = b.off_bike_ticks > 0 ? 0.0f : std::min(1.0f, clutch_ + float(time_step));
        set_rider_clutch(b, clutch_);
    }

  private:
    // The steepest face of the features from here to feet ahead.
    float roughness_ahead(int feet) const {
        float worst = 0;
        for (int k = -6; k <= feet; k += 2) worst = std::max(worst, std::fabs(point(cursor_ + k).face_slope));
        return worst;
    }
    const course_point& point(int i) const { return course_foot(c_, i); }

    const course& c_;
    ride_style style_;
    const speed_plan& plan_;
    int n_;
    int cursor_ = 0;
    float clutch_ = 0;
    float off_line_ = 0;
};

// What a run met: the course feet (counted from the lap's start, past one
// lap for the next) where it crashed or left its line, and whether it got
// through.
struct run_record {
    std::vector<int> trouble;
    bool finished = false;
    int reached = 0;  // the furthest foot
};

// Rides one run of laps in slot 0 as the local rider, the game learning its
// lines: to the end of the laps, or through gate until_gate when it is not
// -1, or, with end_at_trouble, to its first trouble.
run_record ride_run(course_world& world, const course& c, const ride_style& style, const speed_plan& plan, int laps,
                    const char* bike_name, bool end_at_trouble = false, int until_gate = -1) {
    path_follower rider(c, style, plan);
    const int start = int(start_row_along);
    rider.place_at(start);
    float x, z;
    rider.line_point(start, x, z);
    const course_point& at = c.line[std::size_t(start)];
    world.start_race(0, 1000000);
    bike& b = world.add_rider(0, bike_name, x, z, at.dir_x, at.dir_z, mode_local_human);
    set_setup_auto_shift(b, 1);
    set_setup_front_antilock(b, 1);
    set_setup_rear_antilock(b, 1);
    set_setup_stop_wheelies(b, 1);
    set_rider_gear(b, 1);
    // Through the last lap's finish and the next switch point, where the
    // finish's segment is stored.
    const int last_gate = until_gate >= 0 ? until_gate : first_lap_gate_count + lap_gate_count * (laps - 1) + 1;
    int progress_tick = 0, best = rider.travelled();
    run_record record;
    int last_trouble = -1000;
    bool down = false;
    while (b.next_gate <= last_gate) {
        rider.steer(b);
        run_race_tick();
        if (rider.travelled() > best + 20) {
            best = rider.travelled();
            progress_tick = current_tick;
        }
        // A crash, a touch of the ground or the bike off the course.
        const bool crashed = b.off_bike_ticks > 0 || b.incident_flag != 0;
        const bool trouble = (crashed && !down) || rider.off_course(b) > 0;
        down = crashed;
        if (trouble && rider.travelled() > last_trouble + 40) {
            last_trouble = rider.travelled();
            record.trouble.push_back(last_trouble);
            if (end_at_trouble) break;
        }
        // A rider lost off the course or down for long gives the run up.
        if (current_tick - progress_tick > 10 * second || rider.off_line() > 20) break;
    }
    record.finished = b.next_gate > last_gate;
    record.reached = best;
    world.remove_rider(0);
    return record;
}

// Computer riders of the three personalities' weighting levels race on the
// learned lines, one at a time so that no traffic disturbs a run, and the
// game's gate crossing books their runs and failures on the lines they
// followed, as it does in a race with learning on.
void book_robot_runs(course_world& world, const course& c, int skill, int races, int laps) {
    static constexpr const char* personalities[3] = {"vosk", "taml", "brenix"};
    seed_random(0x6c696e65u + uint32_t(skill));
    for (int r = 0; r < races; ++r) {
        world.start_race(second, laps);
        const course_point& at = c.line[std::size_t(start_row_along)];
        const float across = start_place_across(r % start_place_count);
        bike& b = world.add_rider(0, "vr250f(2017)", at.x - at.dir_z * across, at.z + at.dir_x * across, at.dir_x,
                                  at.dir_z, mode_auto_pilot);
        set_auto_pilot_personality(b, personalities[r % 3]);
        const int end = race_start_tick + laps * 200 * second;
        while (!b.finished && current_tick < end) run_race_tick();
        world.remove_rider(0);
    }
}

}  // namespace

namespace {

// Adapts the plan to the course at full pace: runs of a lap at the lines
// across the track the learning runs take, until the plan rides clean and
// no foot can be faster, or the runs run out.
void adapt_plan(course_world& world, const course& c, speed_plan& plan, const char* bike_name, int most_runs) {
    const int n = int(c.line.size());
    int clean = 0;
    for (int r = 0; r < most_runs; ++r) {
        const ride_style style{learning_offsets[r % 4], 3.0f, 1.3f * float(r)};
        plan.prepare(style, 1.0f);
        const run_record record = ride_run(world, c, style, plan, 1, bike_name, true);
        world.forget_lines();
        // Clean up to well before where the run came to grief.
        std::vector<bool> troubled(std::size_t(n), false);
        for (int at : record.trouble) {
            plan.lower(at);
            for (int k = -200; k <= 20; ++k) troubled[std::size_t(loop_index(at + k, n))] = true;
        }
        if (!record.finished)
            for (int k = record.reached - 200; k < int(start_row_along) + n; ++k)
                troubled[std::size_t(loop_index(k, n))] = true;
        const bool rode_clean = record.finished && record.trouble.empty();
        clean = rode_clean ? clean + 1 : 0;
        if (!plan.raise(troubled) && clean >= 2) break;
    }
}

// One skill level's file of one track: the plan adapted, runs of two laps
// each at the skill's pace with the game learning their lines, then
// computer riders racing on those lines so that the game books their runs
// and failures, all written by the game's writer.
std::string ride_skill(const default_track& track, const course& c, int skill, int runs) {
    scratch_folder folder;
    if (!folder.ok()) {
        std::fprintf(stderr, "Can't make a scratch folder to ride %s in\n", track.folder);
        return {};
    }
    // On the heap: the world is large for the stack of an instrumented build.
    const auto owned = std::make_unique<course_world>(track, c, folder);
    course_world& world = *owned;
    if (!world.has_gates()) {
        std::fprintf(stderr, "The track %s has no gates to learn lines at\n", track.folder);
        return {};
    }
    static constexpr const char* bike_name = "vr250f(2017)";
    speed_plan plan(c);
    adapt_plan(world, c, plan, bike_name, 2 + 7 * (runs - 1));
    for (int r = 0; r < runs; ++r) {
        const ride_style style{learning_offsets[r % 4], 2.0f + float(skill), 1.3f * float(r + skill)};
        plan.prepare(style, skill_paces[skill]);
        if (!ride_run(world, c, style, plan, 2, bike_name).finished)
            std::fprintf(stderr, "A learning run on %s got stuck\n", track.folder);
    }
    // From every start place a run onto a line of its own, through the
    // switch point that stores the first segment's line: riders alongside
    // at the gate then find lines that leave each other room.
    for (int k = 0; k < start_place_count; ++k) {
        ride_style style{learning_offsets[k % 4], 2.0f + float(skill), 1.3f * float(k + skill)};
        style.start_across = start_place_across(k);
        plan.prepare(style, skill_paces[skill]);
        ride_run(world, c, style, plan, 1, bike_name, false, 1);
    }
    // A switch point left without a line (the runs crashed there) would
    // stop the computer riders, and one with a single line leaves them no
    // choice: calmer runs fill it.
    for (int r = 0; r < 6 && !world.every_switch_point_has(2); ++r) {
        const ride_style style{learning_offsets[r % 4], 2.0f, 1.3f * float(r)};
        plan.prepare(style, skill_paces[skill] * (0.85f - 0.08f * float(r)));
        ride_run(world, c, style, plan, 2, bike_name);
    }
    if (!world.every_switch_point_has(1))
        std::fprintf(stderr, "Learning runs on %s left switch points without a line\n", track.folder);
    book_robot_runs(world, c, skill, 1 + 7 * (runs - 1) / 2, std::min(runs, 3));
    // Booked runs reweigh the lines: where the cheapest lap of a level can no
    // longer be reached from the gate, a calm run from the start rides a
    // first lap into a lap of its own.
    for (int r = 0; r < 4 && !world.every_level_reaches_the_lap(); ++r) {
        const ride_style style{learning_offsets[r % 4], 2.0f, 1.3f * float(r + 1)};
        plan.prepare(style, skill_paces[skill] * 0.85f);
        ride_run(world, c, style, plan, 2, bike_name);
    }
    if (!world.every_level_reaches_the_lap())
        std::fprintf(stderr, "The lines of %s leave a lap that no first lap reaches\n", track.folder);
    std::string bytes = world.take_lines();
    if (bytes.empty()) std::fprintf(stderr, "Can't write the learned lines of %s\n", track.folder);
    return bytes;
}

// Every job at once, each in a child process of its own (the simulation
// keeps one world per process): what each returned, empty for one that
// failed.
std::vector<std::string> run_in_children(const std::vector<std::function<std::string()>>& jobs) {
    struct child {
        pid_t pid = -1;
        int pipe = -1;
    };
    std::vector<child> children(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        int ends[2];
        if (pipe(ends) != 0) continue;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            const std::string bytes = jobs[i]();
            std::size_t written = 0;
            while (written < bytes.size()) {
                const ssize_t n = write(ends[1], bytes.data() + written, bytes.size() - written);
                if (n <= 0) _exit(1);
                written += std::size_t(n);
            }
            _exit(bytes.empty() ? 1 : 0);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            continue;
        }
        children[i] = {pid, ends[0]};
    }
    std::vector<std::string> results(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (children[i].pid < 0) continue;
        std::string bytes;
        char buffer[65536];
        for (ssize_t n; (n = read(children[i].pipe, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            bytes.append(buffer, std::size_t(n));
        }
        close(children[i].pipe);
        int status = 0;
        while (waitpid(children[i].pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) results[i] = std::move(bytes);
    }
    return results;
}

// The three files of every track in the list, ridden side by side.
std::vector<data_member> ride_tracks(std::span<const default_track* const> tracks, std::span<const course> courses,
                                     int runs) {
    std::vector<std::function<std::string()>> jobs;
    std::vector<std::string> names;
    for (std::size_t t = 0; t < tracks.size(); ++t)
        for (int s = 0; s < 3; ++s) {
            const default_track& track = *tracks[t];
            const course& c = courses[t];
            jobs.push_back([&track, &c, s, runs] { return ride_skill(track, c, s, runs); });
            names.push_back(std::string(track.folder) + "/" + line_file_names[s]);
        }
    std::vector<std::string> results = run_in_children(jobs);
    std::vector<data_member> files;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].empty()) {
            std::fprintf(stderr, "Can't ride the learned lines %s\n", names[i].c_str());
            return {};
        }
        files.push_back({names[i], std::move(results[i])});
    }
    return files;
}

}  // namespace

std::vector<data_member> ride_learned_lines(const default_track& track, const course& c, int runs_per_skill) {
    const default_track* tracks[] = {&track};
    return ride_tracks(tracks, std::span<const course>(&c, 1), runs_per_skill);
}

namespace {

// The ridden files kept in a folder, one file per member (its name with
// "/" as "-"), so that the many test programs of one build ride the lines
// once, when the build makes its data set, instead of once each.
std::string kept_lines_path(const std::string& folder, std::string name) {
    std::replace(name.begin(), name.end(), '/', '-');
    return folder + "/" + name;
}

std::vector<data_member> read_kept_lines(const std::string& folder) {
    std::vector<data_member> lines;
    for (const default_track& track : default_tracks)
        for (const char* file : line_file_names) {
            const std::string name = std::string(track.folder) + "/" + file;
            std::ifstream in(kept_lines_path(folder, name), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (!in || bytes.str().empty()) return {};
            lines.push_back({name, bytes.str()});
        }
    return lines;
}

void keep_lines(const std::string& folder, const std::vector<data_member>& lines) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const data_member& member : lines) {
        // Beside and renamed: a reader running alongside sees a whole file or none.
        const std::string path = kept_lines_path(folder, member.name);
        const std::string part = path + "." + std::to_string(getpid());
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(member.bytes.data(), static_cast<std::streamsize>(member.bytes.size()));
        out.close();
        if (!out || std::rename(part.c_str(), path.c_str()) != 0) std::remove(part.c_str());
    }
}

}  // namespace

bool add_default_learned_lines(std::vector<data_member>& members) {
    // Ridden once per process: the data set is asked for more than once
    // (by its tests), and every ride gives the same bytes. BV_LEARNED_LINES
    // names a folder that keeps the rides of this build between processes.
    static const std::vector<data_member> lines = [] {
        const char* kept = std::getenv("BV_LEARNED_LINES");
        if (kept && *kept) {
            std::vector<data_member> found = read_kept_lines(kept);
            if (!found.empty()) return found;
        }
        std::vector<course> courses(std::size(default_tracks));
        std::vector<const default_track*> tracks;
        for (std::size_t t = 0; t < courses.size(); ++t) {
            if (!build_course(default_tracks[t].design(), courses[t])) return std::vector<data_member>{};
            tracks.push_back(&default_tracks[t]);
        }
        std::vector<data_member> ridden = ride_tracks(tracks, courses, default_learning_runs);
        if (kept && *kept && !ridden.empty()) keep_lines(kept, ridden);
        return ridden;
    }();
    if (lines.empty()) return false;
    members.insert(members.end(), lines.begin(), lines.end());
    return true;
}
