// The best-line search: line weights per level, which line may follow which,
// the turn centre, and the best chains of small hand-made tables against an
// exhaustive search.
#include "game/best_lines.h"
#include "learned_lines_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

using BestLines = line_table_fixture;

TEST_F(BestLines, WeightsFollowTheLevelsTestingAndFailures) {
    struct weight_case {
        int runs, failures, total, level, weight;
    };
    const weight_case cases[] = {
        {4, 0, 400, 0, 1000000},  // untested for levels 0 and 1
        {4, 0, 400, 1, 1000000},
        {5, 0, 500, 0, 100},
        {5, 5, 500, 0, 420},  // half failing: 640 / 2
        {5, 5, 500, 1, 465},  // 640 * 0.5 * 1.1428572
        {5, 5, 500, 2, 740},  // capped at 640
        {1, 0, 333, 2, 333},
        {0, 3, 0, 2, 1000000},
        {0, 0, 0, 3, 4000},  // exploring: bit length of runs + 4 failures, plus 4
        {3, 1, 0, 3, 7000},
        {1, 4, 0, 3, 9000},    // five tries: still explored
        {1, 5, 0, 3, 100000},  // mostly failing
        {2, 8, 0, 4, 10000},  // any level above 3 explores too
    };
    for (const weight_case& c : cases) {
        racing_line_slot s;
        clear_racing_line_slot(s);
        set_stats(s, c.runs, c.failures, c.total);
        EXPECT_EQ(line_weight(s, c.level), c.weight) << c.runs << " runs, " << c.failures << " failures, level " << c.level;
    }
}

TEST_F(BestLines, TheTurnCentreIsWhereTheBisectorsMeet) {
    // Three points on the circle of radius 5 about (3, -2).
    const racing_line_point a{{8, 1, -2}}, b{{3, 2, 3}}, c{{-2, 3, -2}};
    const racing_line_point x = intersect_lines_xz(a, b, c);
    EXPECT_NEAR(x.position[0], 3, 1e-5);
    EXPECT_NEAR(x.position[2], -2, 1e-5);
    EXPECT_EQ(x.position[1], 1);
    // In a row: a million chords out on the perpendicular of the first chord.
    const racing_line_point p{{0, 0, 0}}, q{{2, 0, 0}}, r{{4, 0, 0}};
    const racing_line_point far = intersect_lines_xz(p, q, r);
    EXPECT_EQ(far.position[0], 1);
    EXPECT_EQ(far.position[2], -2000000);
}

TEST_F(BestLines, ALineFollowsWhenItStartsOnTheLastTurnAndLeavesAlongIt) {
    racing_line_slot& a = slot(0, 0);
    racing_line_slot& b = slot(1, 0);
    struct follow_case {
        const char* what;
        std::function<void()> make;
        bool follows;
    };
    // a runs round the circle of radius 50 about the origin, counter-clockwise
    // seen from above in x/z, ending at angle 0.6.
    auto arc = [&](racing_line_slot& s, float radius, float from, int count, float step, float speed) {
        std::vector<float> xz;
        for (int i = 0; i < count; ++i) {
            xz.push_back(radius * std::cos(from + step * float(i)));
            xz.push_back(radius * std::sin(from + step * float(i)));
        }
        set_points(s, xz, speed);
    };
    // x/z pairs from radius, angle pairs about the origin.
    auto polar = [](std::vector<float> radius_angle) {
        std::vector<float> xz;
        for (std::size_t i = 0; i + 1 < radius_angle.size(); i += 2) {
            xz.push_back(radius_angle[i] * std::cos(radius_angle[i + 1]));
            xz.push_back(radius_angle[i] * std::sin(radius_angle[i + 1]));
        }
        return xz;
    };
    const follow_case cases[] = {
        {"the turn goes on", [&] { arc(a, 50, 0, 4, 0.2f, 40); arc(b, 50, 0.8f, 3, 0.2f, 40); }, true},
        {"2 ft wide of the turn", [&] { arc(a, 50, 0, 4, 0.2f, 40); arc(b, 52, 0.8f, 3, 0.2f, 40); }, true},
        {"3 ft wide of the turn", [&] { arc(a, 50, 0, 4, 0.2f, 40); arc(b, 53, 0.8f, 3, 0.2f, 40); }, false},
        {"3 ft inside the turn", [&] { arc(a, 50, 0, 4, 0.2f, 40); arc(b, 47, 0.8f, 3, 0.2f, 40); }, false},
        {"leaving the turn outward",
         [&] { arc(a, 50, 0, 4, 0.2f, 40); set_points(b, {50 * std::cos(0.8f), 50 * std::sin(0.8f), 60, 45}, 40); }, false},
        // b's second point within 2 ft, radially, of its first: outward or inward.
        {"out by 1.9 ft", [&] { arc(a, 50, 0, 4, 0.2f, 40); set_points(b, polar({50, 0.8f, 51.9f, 1.0f}), 40); }, true},
        {"out by 2.1 ft", [&] { arc(a, 50, 0, 4, 0.2f, 40); set_points(b, polar({50, 0.8f, 52.1f, 1.0f}), 40); }, false},
        {"in by 1.9 ft", [&] { arc(a, 50, 0, 4, 0.2f, 40); set_points(b, polar({50, 0.8f, 48.1f, 1.0f}), 40); }, true},
        {"in by 2.1 ft", [&] { arc(a, 50, 0, 4, 0.2f, 40); set_points(b, polar({50, 0.8f, 47.9f, 1.0f}), 40); }, false},
        {"15 ft/s slower", [&] { arc(a, 50, 0, 4, 0.2f, 40); arc(b, 50, 0.8f, 3, 0.2f, -25); }, true},
        {"16 ft/s slower", [&] { arc(a, 50, 0, 4, 0.2f, 41); arc(b, 50, 0.8f, 3, 0.2f, 25); }, false},
        {"the straight goes on", [&] { set_straight(a, 0, 0, 4, 40); set_straight(b, 40, 2.4f, 3, 40); }, true},
        {"2.6 ft off the straight", [&] { set_straight(a, 0, 0, 4, 40); set_straight(b, 40, -2.6f, 3, 40); }, false},
        {"two points are no turn", [&] { set_straight(a, 0, 0, 2, 40); set_straight(b, 20, 0, 3, 40); }, false},
        {"one point leads nowhere", [&] { set_straight(a, 0, 0, 4, 40); set_straight(b, 40, 0, 1, 40); }, false},
    };
    for (const follow_case& c : cases) {
        c.make();
        EXPECT_EQ(can_follow_line(a, b), c.follows) << c.what;
    }
}

// A table of straight lines along x: line j of index p at lateral offset
// offsets[j]; a line may follow one within 2.5 ft. Statistics at random.
struct random_table {
    std::vector<std::vector<int>> offsets;  // per index, per line
};

random_table fill_random(BestLines& t, std::mt19937& random, int lines) {
    random_table table;
    const int n = first_lap_switch_point_count + lap_switch_point_count;
    for (int p = 0; p < n; ++p) {
        table.offsets.emplace_back();
        for (int j = 0; j < lines; ++j) {
            const int offset = int(random() % 4) * 2;  // 0, 2, 4 or 6 ft
            table.offsets.back().push_back(offset);
            racing_line_slot& s = t.slot(p, j);
            t.set_straight(s, 100.0f * float(p), float(offset), 4, 40);
            const int runs = 5 + int(random() % 6);
            t.set_stats(s, runs, int(random() % 4), runs * (200 + int(random() % 1000)));
        }
    }
    return table;
}

// The lowest-weight chains by trying every combination: the lap as a cycle
// over the lap part's indices, then the first lap into the lap's first line.
struct exhaustive_result {
    std::vector<int> lap, first_lap;
    bool unique = true;
};

exhaustive_result exhaustive_search(BestLines& t, int lines, int level) {
    const int F = first_lap_switch_point_count, L = lap_switch_point_count;
    auto w = [&](int p, int j) { return line_weight(t.slot(p, j), level); };
    auto follows = [&](int p, int a, int q, int b) { return can_follow_line(t.slot(p, a), t.slot(q, b)); };
    exhaustive_result r;
    long best = -1;
    std::vector<int> pick(std::size_t(L), 0);
    std::function<void(int)> lap = [&](int i) {
        if (i == L) {
            long sum = 0;
            for (int k = 0; k < L; ++k) {
                sum += w(F + k, pick[std::size_t(k)]);
                const int next = k + 1 < L ? F + k + 1 : F;
                if (!follows(F + k, pick[std::size_t(k)], next, pick[std::size_t((k + 1) % L)])) return;
            }
            if (best >= 0 && sum == best) r.unique = false;
            if (best < 0 || sum < best) {
                best = sum;
                r.lap = pick;
                r.unique = true;
            }
            return;
        }
        for (int j = 0; j < lines; ++j) {
            pick[std::size_t(i)] = j;
            lap(i + 1);
        }
    };
    lap(0);
    if (best < 0) return r;
    best = -1;
    bool first_unique = true;
    std::vector<int> first(std::size_t(F), 0);
    std::function<void(int)> walk = [&](int i) {
        if (i == F) {
            long sum = 0;
            for (int k = 0; k < F; ++k) {
                sum += w(k, first[std::size_t(k)]);
                const int next_line = k + 1 < F ? first[std::size_t(k + 1)] : r.lap[0];
                if (!follows(k, first[std::size_t(k)], k + 1, next_line)) return;
            }
            if (best >= 0 && sum == best) first_unique = false;
            if (best < 0 || sum < best) {
                best = sum;
                r.first_lap = first;
                first_unique = true;
            }
            return;
        }
        for (int j = 0; j < lines; ++j) {
            first[std::size_t(i)] = j;
            walk(i + 1);
        }
    };
    walk(0);
    r.unique = r.unique && first_unique && best >= 0;
    return r;
}

TEST_F(BestLines, TheBestChainsMatchAnExhaustiveSearch) {
    std::mt19937 random(23);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        const int F = 1 + round % 3, L = 1 + (round / 3) % 3;
        use_table(F, L);
        const int lines = 3 + round % 2;
        fill_random(*this, random, lines);
        compute_best_lines();
        for (int level = 0; level < 3; ++level) {
            const exhaustive_result r = exhaustive_search(*this, lines, level);
            if (!r.unique || r.lap.empty()) continue;
            compared += 1;
            const int* chain = best_line_chains + level * (F + L);
            for (int k = 0; k < L; ++k)
                EXPECT_EQ(chain[F + k], slot(F + k, r.lap[std::size_t(k)]).line_id) << "round " << round << " lap " << k;
            for (int k = 0; k < F; ++k)
                EXPECT_EQ(chain[k], slot(k, r.first_lap[std::size_t(k)]).line_id) << "round " << round << " first lap " << k;
        }
    }
    EXPECT_GT(compared, 40) << "most tables have one best chain";
}

TEST_F(BestLines, LittleTestedLinesAreNoEntriesAndAMissingChainLeavesOnlyItsEnds) {
    use_table(2, 2);
    // One lane of lines that all follow each other.
    for (int p = 0; p < 4; ++p) set_straight(slot(p, 0), 100.0f * float(p), 0, 4, 40);
    set_stats(slot(0, 0), 5, 0, 500);
    set_stats(slot(1, 0), 4, 0, 400);  // weighs in at level 2, but is no entry
    set_stats(slot(2, 0), 9, 0, 900);
    set_stats(slot(3, 0), 1, 0, 100);
    compute_best_lines();
    const int expert[4] = {slot(0, 0).line_id, 0, slot(2, 0).line_id, 0};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(best_line_chains[2 * 4 + k], expert[k]) << k;
    // Levels 0 and 1 weigh the untested lines at 1000000 but still chain them.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(best_line_chains[k], expert[k]) << k;

    // The lap's last line no longer leads back to its first: no closed lap.
    set_straight(slot(3, 0), 300, 10, 4, 40);
    set_stats(slot(3, 0), 9, 0, 900);
    compute_best_lines();
    EXPECT_EQ(best_line_chains[2 * 4 + 2], slot(2, 0).line_id) << "the lap's first line stays";
    EXPECT_EQ(best_line_chains[2 * 4 + 3], 0);
    EXPECT_EQ(best_line_chains[2 * 4 + 1], 0);
    EXPECT_EQ(best_line_chains[2 * 4 + 0], slot(0, 0).line_id);
}

TEST_F(BestLines, AOneSwitchPointLapIsTheLineThatFollowsItself) {
    use_table(1, 1);
    set_straight(slot(1, 0), 0, 0, 4, 40);
    set_stats(slot(1, 0), 5, 0, 300);
    set_straight(slot(1, 1), 0, 10, 4, 40);
    set_stats(slot(1, 1), 5, 0, 200);
    // Slot 2 is the cheapest but cannot follow itself: it ends 5 ft off its start.
    set_points(slot(1, 2), {0, 20, 10, 20, 20, 20, 30, 25}, 40);
    set_stats(slot(1, 2), 5, 0, 100);
    set_straight(slot(0, 0), -40, 10, 4, 40);
    set_stats(slot(0, 0), 5, 0, 100);
    line_cost_table cost;
    run_line_dp_pass(nullptr, cost, 1, 1, 0);
    EXPECT_EQ(cost[1][1], 40);
    EXPECT_EQ(cost[0][0], 60);
    EXPECT_EQ(cost[2][2], no_chain_cost);
    compute_best_lines();
    EXPECT_EQ(best_line_chains[1], slot(1, 1).line_id);
    EXPECT_EQ(best_line_chains[0], slot(0, 0).line_id);
}

}  // namespace
