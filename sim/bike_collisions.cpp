// Bike against bike and against static objects, with the throw-off by a hard
// hit and the blame timers.
#include "sim/bike_collisions.h"

#include "core/thread_pool.h"
#include "sim/rider_throw.h"
#include "sim/steering.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float fade_threshold = 0.25f;
constexpr float object_throw_speed = 20.0f;  // ft/s
// In a head-on meeting each bike is measured against this by its own speed; otherwise only the
// bike whose front end struck is.
constexpr float blame_speed = 10.0f;         // ft/s of the bike that hit
constexpr float head_on_ticks = 128.0f;
constexpr float hit_ticks = 192.0f;

// A near pair's search takes about a microsecond and posing a bike's shapes
// half that: a thread is worth calling for several of them.
constexpr int pairs_per_search_thread = 4;
constexpr int bikes_per_pose_thread = 4;

// These are the parts a guard applies to: it silences them on the bike being tested, and is itself
// lifted when the other bike touches with one of them.
bool is_front_or_fork(int body) { return body == front_wheel_body || body == fork_upper_body || body == fork_lower_body; }

float frame_speed(const bike& b) {
    const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// Only ever lengthens the timer: a bike with 192 ticks left keeps them when a head-on contact asks
// for 128.
void raise_timer(bike& b, float ticks) { b.contact_timer = std::max(b.contact_timer, ticks); }

const dReal* frame_position(const bike& b) { return dBodyGetPosition(b.bodies[frame_body]); }

// Bikes whose reaches do not overlap cannot touch: most pairs of a race.
bool apart(const bike& a, float reach_a, const bike& b, float reach_b) {
    const dReal* p = frame_position(a);
    const dReal* q = frame_position(b);
    double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    double reach = double(reach_a) + reach_b;
    // Squares are compared to save the root. Reaches of 4 and 5 at a distance of exactly 9 count
    // as apart, 81 against 81. A NaN position makes the comparison false, so such a pair goes on
    // to the full search.
    return d2 >= reach * reach;
}

bool finite_placing(const bike& b, float reach) {
    const dReal* p = frame_position(b);
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(reach);
}

}  // namespace

// The two wheels must stay in front: find_bike_part_contacts starts at index 2 because it tests
// the wheels another way. A shape may be null, so callers check it.
void list_parts(const bike& b, bike_part (&parts)[7]) {
    const bike_parts& p = b.parts;
    parts[0] = {p.front_wheel_shape, front_wheel_body};
    parts[1] = {p.rear_wheel_shape, rear_wheel_body};
    parts[2] = {p.frame_shape, frame_body};
    parts[3] = {p.fork_upper_shape, fork_upper_body};
    parts[4] = {p.fork_lower_shape, fork_lower_body};
    parts[5] = {p.swingarm_shape, swingarm_body};
    parts[6] = {p.rider_shape, rider_body};
}

// Radius of a sphere round the frame's position that takes in each part where it is now. It has to
// be worked out afresh as the bike moves, and a rider thrown far from the frame widens it.
float get_bike_reach(const bike& b) {
    const dReal* frame = dBodyGetPosition(b.bodies[frame_body]);
    bike_part parts[7];
    list_parts(b, parts);
    double reach = 0;
    for (const bike_part& part : parts) {
        double radius = part.shape ? part.shape->bounding_radius : 0.0;
        if (part.body == front_wheel_body || part.body == rear_wheel_body) {
            const wheel_contact& w = part.body == front_wheel_body ? b.front_contact : b.rear_contact;
            // The wheel is also tested as a ring with a tyre, which may stand out beyond its
            // shape. A wheel 3 units from the frame with radii 0.9 and 0.2 reaches to 4.1, and the
            // margin below makes it 4.11.
            radius = std::max(radius, double(w.ring_radius) + w.tyre_radius);
        }
        const dReal* p = dBodyGetPosition(b.bodies[part.body]);
        double d = std::sqrt((p[0] - frame[0]) * (p[0] - frame[0]) + (p[1] - frame[1]) * (p[1] - frame[1]) +
                             (p[2] - frame[2]) * (p[2] - frame[2]));
        reach = std::max(reach, d + radius);
    }
    return float(reach) + 0.01f;
}

// Fills pairs with list indices, the smaller one first, each pair once. reaches must run parallel
// to list.
void find_near_bike_pairs(std::span<bike* const> list, std::span<const float> reaches,
                          std::vector<std::pair<int, int>>& pairs) {
    pairs.clear();
    const int n = int(list.size());
    // Sorted along x, a bike can only meet those after it that lie closer
    // along x than its reach and the largest reach; |dx| at or over the sum
    // of two reaches leaves the pair apart, as the full test would find. A
    // bike placed at no finite point is paired with every other one, for
    // that test to judge.
    struct entry {
        double x;
        int index;
    };
    // Kept from call to call (the race tick's one thread calls), so a tick
    // allocates nothing.
    static std::vector<entry> sorted;
    static std::vector<int> unplaced;
    sorted.clear();
    unplaced.clear();
    float widest = 0;
    for (int i = 0; i < n; ++i) {
        // A NaN among the x values would break the ordering std::sort depends on, so these bikes
        // are kept out of the sweep.
        if (!finite_placing(*list[i], reaches[i])) {
            unplaced.push_back(i);
            continue;
        }
        sorted.push_back({frame_position(*list[i])[0], i});
        widest = std::max(widest, reaches[i]);
    }
    std::sort(sorted.begin(), sorted.end(), [](const entry& a, const entry& b) { return a.x < b.x; });
    for (std::size_t s = 0; s < sorted.size(); ++s) {
        const int i = sorted[s].index;
        // No partner reaches further than widest, so once the gap is this large the rest of the
        // sorted list can be skipped. With x at 0, 5 and 12 and reaches 4, 3 and 2, the first
        // bike's limit is 8: it pairs with the second, since 5 < 7, and stops at the third.
        const double limit = double(reaches[i]) + widest;
        for (std::size_t t = s + 1; t < sorted.size() && sorted[t].x - sorted[s].x < limit; ++t) {
            const int j = sorted[t].index;
            if (sorted[t].x - sorted[s].x < double(reaches[i]) + reaches[j])
                pairs.emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    // Two unplaced bikes are paired only on the lower one's turn. With 1 and 3 unplaced among
    // four, 1 yields (0,1), (1,2) and (1,3), then 3 adds (0,3) and (2,3) and passes over 1.
    for (int i : unplaced)
        for (int j = 0; j < n; ++j)
            if (j != i && (j > i || finite_placing(*list[j], reaches[j])))
                pairs.emplace_back(std::min(i, j), std::max(i, j));
    // Puts the pairs in list order again, so the order in which contacts are applied does not hang
    // on where the bikes stand.
    std::sort(pairs.begin(), pairs.end());
}

// Narrows the pairs by x and then by full distance, poses and searches the remaining ones on the
// worker pool, and applies the results one after another on the calling thread.
void collide_bike_list(std::span<bike* const> list) {
    static std::vector<float> reaches;
    static std::vector<std::pair<int, int>> pairs, near;
    static std::vector<bike_pair_contacts> found;
    static std::vector<char> posed;
    static std::vector<bike*> to_pose;
    reaches.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) reaches[i] = get_bike_reach(*list[i]);
    find_near_bike_pairs(list, reaches, pairs);
    near.clear();
    for (auto [i, j] : pairs)
        if (!apart(*list[i], reaches[std::size_t(i)], *list[j], reaches[std::size_t(j)])) near.emplace_back(i, j);
    if (near.empty()) return;
    // The searches share bikes, so each shape is posed once beforehand (a
    // bike's shapes by one job) and they only read it.
    posed.assign(list.size(), 0);
    to_pose.clear();
    for (auto [i, j] : near)
        for (int k : {i, j})
            if (!posed[std::size_t(k)]) {
                posed[std::size_t(k)] = 1;
                to_pose.push_back(list[k]);
            }
    // Posing writes to the shapes the searches read, so it must be complete before the second run
    // starts.
    get_worker_pool().run(
        int(to_pose.size()), [&](int k) { pose_bike_shapes(*to_pose[std::size_t(k)]); }, bikes_per_pose_thread);
    // Grown before the run because each job holds a reference to its own element. It does not
    // shrink, so entries past near.size() may be left from an earlier tick, and the loop below
    // stops short of them.
    if (found.size() < near.size()) found.resize(near.size());
    get_worker_pool().run(
        int(near.size()),
        [&](int k) {
            auto [i, j] = near[std::size_t(k)];
            find_bike_pair_contacts(*list[i], reaches[std::size_t(i)], *list[j], reaches[std::size_t(j)], 0,
                                    already_posed, found[std::size_t(k)]);
        },
        pairs_per_search_thread);
    // The order counts here, since each pair stamps its bikes for the next. If bikes 0 and 1
    // touch, a later contact between 1 and 2 in the same tick is answered with spring forces
    // instead of joints.
    for (std::size_t k = 0; k < near.size(); ++k)
        apply_bike_pair_contacts(*list[near[k].first], *list[near[k].second], found[k]);
}

void pose_bike_shapes(bike& b) {
    bike_part parts[7];
    list_parts(b, parts);
    for (const bike_part& part : parts)
        if (part.shape) transform_shape(*part.shape, get_body_pose(b.bodies[part.body]));
}

int begin_bike_collisions(bike&) { return 0; }

int is_bike_active(const bike& b) { return b.fade > fade_threshold ? 1 : 0; }

namespace {

// test_bike_parts' search; a guard leaves the front wheel's and forks'
// overlaps off the list.
int find_bike_part_contacts(bike& b, collision_shape& shape, dBodyID body, const shape_pose& pose, int guard,
                            int posing, contact_list& found) {
    int mask = 0;
    // The guard only changes what goes on the contact list; the mask follows the search's result
    // either way.
    if (find_shape_wheel_overlaps(shape, body, pose, b.front_contact, posing, !guard, found)) mask |= front_wheel_part;
    if (find_shape_wheel_overlaps(shape, body, pose, b.rear_contact, posing, 1, found)) mask |= rear_wheel_part;
    bike_part parts[7];
    list_parts(b, parts);
    for (int i = 2; i < 7; ++i) {
        const bike_part& part = parts[i];
        if (!part.shape) continue;
        dBodyID own = b.bodies[part.body];
        int answers = is_front_or_fork(part.body) ? !guard : 1;
        if (find_shape_overlaps(*part.shape, own, get_body_pose(own), shape, body, pose, posing, answers, found))
            mask |= 1 << part.body;
    }
    return mask;
}

}  // namespace

int test_bike_parts(bike& b, collision_shape& shape, dBodyID body, const shape_pose& pose, int response, int guard) {
    // One list per thread, reused from call to call, so it must be emptied first.
    thread_local contact_list found;
    found.clear();
    int mask = find_bike_part_contacts(b, shape, body, pose, guard, pose_when_tested, found);
    apply_contact_list(found, response);
    return mask;
}

int collide_bike_with_object(bike& b, collision_shape& shape, dBodyID body, const shape_pose& pose) {
    int mask = test_bike_parts(b, shape, body, pose, contact_joints, 0);
    // A rider who is already off the bike is not thrown again.
    if ((mask & rider_part) && b.off_bike_ticks == 0) {
        const dReal* v = dBodyGetLinearVel(b.bodies[rider_body]);
        double relative[3] = {v[0], v[1], v[2]};
        // Without a body the object stands still, and the rider's own velocity is the impact
        // speed.
        if (body) {
            const dReal* w = dBodyGetLinearVel(body);
            for (int i = 0; i < 3; ++i) relative[i] -= w[i];
        }
        double speed2 = relative[0] * relative[0] + relative[1] * relative[1] + relative[2] * relative[2];
        // Compared as squares, 400 for 20 ft/s. A rider at 25 is thrown by a fixed object (625),
        // but stays on against one moving the same way at 10 (225).
        if (speed2 > double(object_throw_speed * object_throw_speed)) throw_rider_off(b);
    }
    return mask;
}

int collide_bikes(bike& a, bike& b, int guard) { return collide_bikes(a, get_bike_reach(a), b, get_bike_reach(b), guard); }

// The result is the mask of b's touched parts, not a's; zero means no contact.
int collide_bikes(bike& a, float reach_a, bike& b, float reach_b, int guard) {
    thread_local bike_pair_contacts found;
    find_bike_pair_contacts(a, reach_a, b, reach_b, guard, pose_when_tested, found);
    return apply_bike_pair_contacts(a, b, found);
}

// Takes each shape of a in turn against the whole of b. Both masks and the list are cleared before
// the distance test, so a reused out holds nothing old even when the bikes are apart.
void find_bike_pair_contacts(bike& a, float reach_a, bike& b, float reach_b, int guard, int posing,
                             bike_pair_contacts& out) {
    out.found.clear();
    out.mask_a = out.mask_b = 0;
    if (apart(a, reach_a, b, reach_b)) return;
    bike_part parts[7];
    list_parts(a, parts);
    for (const bike_part& part : parts) {
        if (!part.shape) continue;
        dBodyID body = a.bodies[part.body];
        // The guard is dropped for a's front wheel and forks. With guard set, a's frame against
        // b's fork gets no answer, while a's fork against b's fork still does.
        int g = is_front_or_fork(part.body) ? 0 : guard;
        int m = find_bike_part_contacts(b, *part.shape, body, get_body_pose(body), g, posing, out.found);
        out.mask_b |= m;
        if (m) out.mask_a |= 1 << part.body;
    }
}

int apply_bike_pair_contacts(bike& a, bike& b, const bike_pair_contacts& found) {
    const int mask_a = found.mask_a, mask_b = found.mask_b;
    if (mask_b == 0) return 0;
    // Must be read before the loop at the end stamps both bikes with this tick, or each contact
    // would look like a repeated one.
    int response = a.last_contact_tick == current_tick || b.last_contact_tick == current_tick ? int(spring_forces)
                                                                                                : int(contact_joints);
    apply_contact_list(found.found, response);

    float speed_a = frame_speed(a), speed_b = frame_speed(b);
    // Needs the same front-end part touched on both bikes. Each is then judged by its own speed:
    // at 15 and 6 ft/s only the first gets the timer.
    if (mask_a & mask_b & front_end_parts) {
        if (speed_a >= blame_speed) raise_timer(a, head_on_ticks);
        if (speed_b >= blame_speed) raise_timer(b, head_on_ticks);
    } else if (mask_a & front_end_parts) {
        // Here a ran its front end into some other part of b. It is blamed only if b's rider was
        // still on and b was moving at slow_speed_lower or more, so hitting a fallen or nearly
        // standing bike costs nothing. The next branch is the mirror case.
        if (b.off_bike_ticks <= 0 && speed_b >= slow_speed_lower && speed_a >= blame_speed) raise_timer(a, hit_ticks);
    } else if ((mask_b & front_end_parts) && a.off_bike_ticks <= 0) {
        if (speed_a >= slow_speed_lower && speed_b >= blame_speed) raise_timer(b, hit_ticks);
    }

    for (bike* one : {&a, &b}) {
        one->last_contact_tick = current_tick;
        std::fill(std::begin(one->autopilot_recent_lines), std::end(one->autopilot_recent_lines), 0);
    }
    return mask_b;
}
