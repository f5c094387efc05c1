// The learned lines of the default tracks: a ride gives the same bytes every
// time, and the lines the data set ships load on each track with lines at
// every switch point, plausible times and speeds, and for every weighting
// level a chain of lines that flow into each other round the lap, run
// statistics booked by computer riders, and a first line from every start
// place.
#include "core/file_stream.h"
#include "core/messages.h"
#include "game/best_lines.h"
#include "game/learned_lines.h"
#include "sim/bike_step.h"
#include "support/support.h"
#include "tools/default_tracks.h"
#include "tools/learned_lines.h"
#include "tools/track_course.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// The data set the build generated, beside the test programs' folder.
scratch_search_folders folders;
class GeneratedData : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("default-lines");
        const std::filesystem::path archive =
            std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "zzzz.wqa";
        std::filesystem::copy_file(archive, folders.data + "zzzz.wqa");
    }
};
[[maybe_unused]] ::testing::Environment* const generated_data = ::testing::AddGlobalTestEnvironment(new GeneratedData);

TEST(DefaultLearnedLines, ARideGivesTheSameBytesEveryTime) {
    const default_track& track = default_tracks[0];
    course c;
    ASSERT_TRUE(build_course(track.design(), c));
    const std::vector<data_member> first = ride_learned_lines(track, c, 1);
    const std::vector<data_member> second = ride_learned_lines(track, c, 1);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(first[s].name, std::string(track.folder) + "/" + line_file_names[s]);
        EXPECT_TRUE(first[s].bytes.starts_with("ct03 ")) << first[s].name;
        EXPECT_GT(first[s].bytes.size(), 1000u) << first[s].name;
        EXPECT_EQ(first[s].bytes, second[s].bytes) << first[s].name;
    }
}

// The track's gates as the game reads them, without the start places (their
// start-gate statues would load models and textures).
void read_track_gates(const char* folder) {
    const std::string text = read_through_file_layer(std::string("@") + folder + "/timing_gates");
    ASSERT_NE(text, "<none>");
    const std::string path = make_scratch_dir("default-lines-gates") + "/timing_gates";
    write_whole_file(path, text.substr(text.find("checkpoints:")));
    read_timing_gates(path.c_str());
    ASSERT_GT(first_lap_switch_point_count, 0);
}

// The start places of the track's "timing_gates", x and z.
std::vector<std::pair<float, float>> start_places(const char* folder) {
    const std::string text = read_through_file_layer(std::string("@") + folder + "/timing_gates");
    std::vector<std::pair<float, float>> places;
    std::size_t at = text.find("startinggate:\n");
    if (at == std::string::npos) return places;
    at += 14;
    float x, y, z, angle;
    while (std::sscanf(text.c_str() + at, "[%f %f %f] %f", &x, &y, &z, &angle) == 4) {
        places.push_back({x, z});
        at = text.find('\n', at);
        if (at == std::string::npos) break;
        at += 1;
    }
    return places;
}

// The cost of the closed lap and of the first lap into it, as the chain
// search finds them for a level.
void expect_complete_chain(int level) {
    const best_chain_costs costs = find_best_chain_costs(level);
    EXPECT_LT(costs.lap, no_chain_cost) << "level " << level << ": no closed lap";
    EXPECT_LT(costs.first_lap, no_chain_cost) << "level " << level << ": no first lap into the lap";
}

TEST(DefaultLearnedLines, TheShippedLinesLoadOnBothTracksWithAChainForEverySkill) {
    for (const default_track& track : default_tracks) {
        SCOPED_TRACE(track.folder);
        read_track_gates(track.folder);
        char name[32];
        std::snprintf(name, sizeof name, "%s", track.folder);
        track_dir = name;
        const int N = first_lap_switch_point_count + lap_switch_point_count;
        const std::vector<std::pair<float, float>> places = start_places(track.folder);
        ASSERT_GE(places.size(), 6u);
        // Riders alongside at the gate are clear of the 4 ft a computer
        // rider keeps around a bike.
        for (std::size_t p = 1; p < places.size(); ++p)
            EXPECT_GT(std::hypot(places[p].first - places[p - 1].first, places[p].second - places[p - 1].second), 4.0f);
        for (int skill = 0; skill < 3; ++skill) {
            SCOPED_TRACE(line_file_names[skill]);
            const int mark = message_ring_next;
            load_learned_lines(skill);
            EXPECT_TRUE(messages_since(mark).empty());
            int with_runs = 0;
            for (int k = 0; k < N; ++k) {
                int lines = 0, booked = 0;
                for (int j = 0; j < racing_line_slots_per_switch_point; ++j) {
                    const racing_line_slot& s = racing_line_slots[k * racing_line_slots_per_switch_point + j];
                    if (s.point_count == 0) continue;
                    lines += 1;
                    booked += s.runs > 0;
                    // A segment between two gates 200 to 300 ft apart.
                    EXPECT_GT(s.segment_ticks * time_step, 3.0) << "index " << k;
                    EXPECT_LT(s.segment_ticks * time_step, 30.0) << "index " << k;
                    // No faster than the bike goes flat out.
                    for (int i = 0; i < s.point_count; ++i) EXPECT_LT(std::fabs(s.points[i].speed), 110.0f);
                }
                EXPECT_GE(lines, 2) << "index " << k;
                with_runs += booked > 0;
            }
            // Computer riders booked runs on lines at most switch points.
            EXPECT_GE(4 * with_runs, 3 * N);
            // Every start place has a first line of its own leaving from it:
            // the nearest place to some line's first point.
            std::vector<bool> served(places.size(), false);
            for (int j = 0; j < racing_line_slots_per_switch_point; ++j) {
                const racing_line_slot& s = racing_line_slots[j];
                if (s.point_count == 0) continue;
                std::size_t nearest = 0;
                float nearest_d = 1e30f;
                for (std::size_t p = 0; p < places.size(); ++p) {
                    const float d = std::hypot(s.points[0].position[0] - places[p].first,
                                               s.points[0].position[2] - places[p].second);
                    if (d < nearest_d) nearest_d = d, nearest = p;
                }
                if (nearest_d < 5) served[nearest] = true;
            }
            for (std::size_t p = 0; p < places.size(); ++p) EXPECT_TRUE(served[p]) << "start place " << p;
            // The best chains name lines from the first race.
            int chained = 0;
            for (int k = 0; k < 3 * N; ++k) chained += best_line_chains[k] != 0;
            EXPECT_GT(chained, N);
            for (int level = 0; level <= 3; ++level) expect_complete_chain(level);
            save_learned_lines();
        }
        track_dir = nullptr;
        free_timing_gates();
    }
}

}  // namespace
