// Points series: series files good and bad, standings files, two events
// raced on the square course with the standings after each, an abandoned
// event, the line-ups and the series list's selection.
#include "core/data_files.h"
#include "core/messages.h"
#include "game/classification.h"
#include "game/series.h"
#include "present/menus.h"
#include "race_progress_course.h"
#include "support/menu_keys.h"
#include "support/support.h"
#include "track/track_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

scratch_search_folders folders;
class ScratchFolders : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("series");
        std::filesystem::create_directories(folders.home);
    }
};
[[maybe_unused]] ::testing::Environment* const scratch = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

char hollowmere[] = "hollowmere";
char redcut[] = "redcut";
char* installed_tracks[] = {hollowmere, redcut};

// 40 numbers: the given ones, then zeros.
std::string table(std::initializer_list<int> head) {
    std::string out;
    int n = 0;
    for (int v : head) out += std::to_string(v) + " ", n += 1;
    for (; n < 40; ++n) out += "0 ";
    return out + "\n";
}

const std::string moto_points = table({10, 6, 4, 3});
const std::string round_points = table({25, 20, 16, 13});
const std::string no_round = table({});

// Three riders numbered 20, 21, 22; a moto, then a moto that closes the
// round, then a round of one event on the other track.
std::string cup_text() {
    return "\"Test Cup\"\n3 Amateur\n20 21 22\n3\n"
           "\"Moto 1\" hollowmere 0 2\n" + moto_points + no_round +
           "\"Moto 2\" hollowmere 0 2\n" + moto_points + round_points +
           "Final redcut 5 1\n" + moto_points + round_points;
}

// The two installed tracks and empty series folders; afterwards no series,
// folders or tracks are left.
void begin_series_files() {
    track_dir_list = installed_tracks;
    track_list_count = 2;
    std::filesystem::remove_all(folders.data + "series");
    std::filesystem::remove_all(folders.home + "series");
    std::filesystem::create_directories(folders.data + "series");
}
void end_series_files() {
    free_points_series();
    std::filesystem::remove_all(folders.data + "series");
    std::filesystem::remove_all(folders.home + "series");
    release_file_index();
    track_dir_list = nullptr;
    track_list_count = 0;
}

// Series files in the data folder and their standings in the home folder,
// read as start-up reads them.
struct SeriesFiles : ::testing::Test {
    void SetUp() override { begin_series_files(); }
    void TearDown() override { end_series_files(); }
    static void write_series(const std::string& name, const std::string& text) {
        write_whole_file(folders.data + "series/" + name, text);
        add_fuzz_seed("series", text);
    }
    static void write_standings(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folders.home + "series");
        write_whole_file(folders.home + "series/" + name + "_standings", text);
        // The fuzz target's input: the series file, a NUL, its standings.
        add_fuzz_seed("series", cup_text() + '\0' + text);
    }
    static std::string standings(const std::string& name) {
        return read_whole_file(folders.home + "series/" + name + "_standings");
    }
    static void scan() {
        release_file_index();
        scan_points_series();
    }
};

TEST_F(SeriesFiles, ASeriesFileIsReadWhole) {
    write_series("cup.series", cup_text());
    write_series("cup.txt", cup_text());  // not a series file
    scan();
    ASSERT_EQ(series_table.size(), 1u);
    const points_series& s = series_table[0];
    EXPECT_STREQ(s.name, "Test Cup");
    EXPECT_STREQ(s.standings_path, "@series/cup.series_standings");
    EXPECT_EQ(s.skill, 1);
    EXPECT_EQ(s.rider_count, 3);
    EXPECT_EQ(std::vector<int>(s.rider_numbers, s.rider_numbers + 3), (std::vector<int>{20, 21, 22}));
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_STREQ(s.events[0].name, "Moto 1");
    EXPECT_STREQ(s.events[2].name, "Final");
    EXPECT_EQ(s.events[2].track, 1);
    EXPECT_EQ(s.events[2].minutes, 5);
    EXPECT_EQ(s.events[2].laps, 1);
    EXPECT_EQ(s.events[1].moto_points[1], 6);
    EXPECT_EQ(s.events[1].round_points[3], 13);
    EXPECT_EQ(s.events[1].round_points[159], 0);
    EXPECT_FALSE(closes_round(s.events[0]));
    EXPECT_TRUE(closes_round(s.events[1]));
    EXPECT_EQ(s.completed_events, 0);
    EXPECT_EQ(entered_series, -1);
    EXPECT_STREQ(series_event_name(0, 2), "Final");
    EXPECT_EQ(series_event_name(0, 3), nullptr);
    EXPECT_EQ(series_event_name(1, 0), nullptr);
}

TEST_F(SeriesFiles, BadSeriesFilesAreSkippedWithAMessage) {
    std::string riders_40 = "Cup 40 Expert\n";
    for (int k = 0; k < 40; ++k) riders_40 += std::to_string(20 + k) + " ";
    const struct {
        const char* what;
        std::string text;
        const char* message;  // what the message line holds
    } cases[] = {
        {"a missing track", "Cup 1 Novice 20 1 Moto quarry 0 2\n" + moto_points + round_points,
         "bad.series line 1: track 'quarry' is not installed; series skipped"},
        {"a roster beyond its cap", riders_40 + "\n1 Moto hollowmere 0 2\n" + moto_points + round_points,
         "bad.series line 1: 40 riders are more than 39; series skipped"},
        {"a short points table", "Cup\n1 Novice 20\n1\nMoto hollowmere 0 2\n" + table({}).substr(0, 20),
         "bad.series line 5: expected 40 moto points of event 1; series skipped"},
        {"a word for the laps", "Cup\n1 Novice 20\n1\nMoto hollowmere 0 three\n" + moto_points + round_points,
         "bad.series line 4: expected the minutes and laps of event 1; series skipped"},
        {"negative laps", "Cup\n1 Novice 20\n1\nMoto hollowmere 0 -2\n" + moto_points + round_points,
         "bad.series line 4: event 1: 0 minutes and -2 laps are out of range; series skipped"},
        {"a rider number twice", "Cup\n2 Novice 20 20\n1\nMoto hollowmere 0 2\n" + moto_points + round_points,
         "bad.series line 2: rider number 20 twice; series skipped"},
        {"a rider number too long for a plate", "Cup\n1 Novice 1000\n1\nMoto hollowmere 0 2\n" + moto_points,
         "bad.series line 2: rider number 1000 is not 0 to 999; series skipped"},
        {"fewer events than counted", "Cup\n1 Novice 20\n2\nMoto hollowmere 0 2\n" + moto_points + round_points,
         "bad.series line 6: expected the name of event 2; series skipped"},
        {"no events", "Cup\n1 Novice 20\n0\n", "bad.series line 3: expected the number of events; series skipped"},
        {"an unclosed quote", "\"Cup\n1 Novice 20\n", "bad.series line 1: expected the series name; series skipped"},
        {"a negative rider count", "Cup -1 Novice\n", "bad.series line 1: expected the number of riders; series skipped"},
        {"a number beyond the int range", "Cup 99999999999 Novice\n", "bad.series line 1: number out of range"},
        {"an empty file", "", "bad.series is empty; series skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_series("good.series", cup_text());
        write_series("bad.series", c.text);
        const int mark = message_ring_next;
        scan();
        ASSERT_EQ(series_table.size(), 1u) << "only the good series is listed";
        EXPECT_STREQ(series_table[0].name, "Test Cup");
        const std::vector<std::string> lines = messages_since(mark);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("series/") + c.message);
    }
}

TEST_F(SeriesFiles, StandingsCountOnlyWholeLines) {
    write_series("cup.series", cup_text());
    const struct {
        const char* what;
        std::string standings;
        int completed;
        bool message;
    } cases[] = {
        {"no file", "", 0, false},
        {"two events", "3 2 4 1 \n2 4 1 3 \n", 2, false},
        {"the last line cut short", "3 2 4 1 \n2 4 1", 1, true},
        {"the last line without its end", "3 2 4 1 \n2 4 1 3 ", 1, true},
        {"a place beyond the field", "3 2 4 1 \n2 5 1 3 \n", 1, true},
        {"a place of 0", "0 2 4 1 \n", 0, true},
        {"more lines than events", "3 2 4 1 \n2 4 1 3 \n1 2 3 4 \n4 3 2 1 \n", 3, false},
        {"line ends of another system", "3 2 4 1\r\n2 4 1 3\r\n", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folders.home + "series");
        if (c.standings.size()) write_standings("cup.series", c.standings);
        const int mark = message_ring_next;
        scan();
        ASSERT_EQ(series_table.size(), 1u);
        EXPECT_EQ(series_table[0].completed_events, c.completed);
        EXPECT_EQ(messages_since(mark).size(), c.message ? 1u : 0u);
    }
}

TEST_F(SeriesFiles, RoundsRankByTheirOwnMotosAndTiesGoToTheLastFinish) {
    write_series("cup.series", cup_text());
    // Moto 1: player, 21, 20, 22. Moto 2: 22, 20, 21, player. Final:
    // player, 21, 20, 22.
    write_standings("cup.series", "3 2 4 1 \n2 3 1 4 \n3 2 4 1 \n");
    scan();
    const points_series& s = series_table[0];
    ASSERT_EQ(s.completed_events, 3);
    // Round 1 moto points: 20 and 21 tie on 10, 22 and the player on 13;
    // the better finish in moto 2 ranks first.
    EXPECT_EQ(std::vector<int>(s.events[1].round_ranks, s.events[1].round_ranks + 4), (std::vector<int>{2, 3, 0, 1}));
    // The final counts only its own event.
    EXPECT_EQ(std::vector<int>(s.events[2].round_ranks, s.events[2].round_ranks + 4), (std::vector<int>{2, 1, 3, 0}));
    auto riders_and_points = [&](int rounds) {
        std::vector<int> out;
        for (const series_standings_row& row : series_round_standings(s, rounds)) out.push_back(row.rider * 1000 + row.points);
        return out;
    };
    EXPECT_EQ(riders_and_points(0), (std::vector<int>{0, 1000, 2000, 3000})) << "before any round: roster order";
    EXPECT_EQ(riders_and_points(1), (std::vector<int>{2025, 3020, 16, 1013}));
    EXPECT_EQ(riders_and_points(2), (std::vector<int>{3045, 2038, 1033, 32}));
    // A moto that is not done adds nothing.
    points_series partial = s;
    partial.completed_events = 1;
    update_series_totals(partial);
    EXPECT_EQ(series_round_standings(partial, 2)[0].points, 0);
}

TEST_F(SeriesFiles, TheLineUpTakesThePreviousFinishWorstFirst) {
    write_series("cup.series", cup_text());
    scan();
    points_series& s = series_table[0];
    int lineup[rider_slot_count];
    ASSERT_EQ(fill_series_lineup(s, lineup), 1);
    EXPECT_EQ(std::vector<int>(lineup, lineup + 5), (std::vector<int>{1020, 1021, 1022, 1, 0}));
    s.completed_events = 1;
    const int places[4] = {2, 1, 3, 0};  // 20 third, 21 second, 22 last, the player first
    std::copy(places, places + 4, s.events[0].positions);
    ASSERT_EQ(fill_series_lineup(s, lineup), 1);
    std::vector<int> used;
    for (int i = 0; i < rider_slot_count; ++i)
        if (lineup[i]) used.push_back(i * 10000 + lineup[i]);
    EXPECT_EQ(used, (std::vector<int>{61022, 81020, 101021, 120001}));
    s.completed_events = 3;
    EXPECT_EQ(fill_series_lineup(s, lineup), 0) << "every event done";
}

TEST_F(SeriesFiles, TheEventScreenStartsNoEventTwiceAndNoneAfterTheLast) {
    write_series("cup.series", cup_text());
    write_standings("cup.series", "3 2 4 1 \n2 3 1 4 \n3 2 4 1 \n");
    scan();
    bind_test_menu_keys();
    selected_series = 0;
    auto choose = [](int item) {
        open_menu(series_event_menu_id);
        for (int k = 0; k < item; ++k) handle_series_event_menu(k_down);
        handle_series_event_menu(k_enter);
    };
    // Every event done: entering or practising closes the menu, starts nothing.
    for (int item : {1, 2}) {
        choose(item);
        EXPECT_EQ(current_menu_id, no_menu) << item;
        EXPECT_EQ(entered_series, -1) << item;
    }
    // Reset: the first event is next again, and stays so at the next start.
    choose(3);
    EXPECT_EQ(current_menu_id, series_event_menu_id);
    EXPECT_EQ(series_table[0].completed_events, 0);
    EXPECT_EQ(standings("cup.series"), "");
    EXPECT_EQ(series_table[0].events[1].positions[0], 1) << "the places stay in the records";
    // An entry still to be recorded is not entered again.
    entered_series = 0;
    entered_series_event = 0;
    choose(1);
    EXPECT_EQ(current_menu_id, series_event_menu_id);
    EXPECT_EQ(entered_series_event, 0);
    choose(0);
    EXPECT_EQ(current_menu_id, series_list_menu_id);
    open_menu(no_menu);
}

TEST(SeriesLineUp, LargeFieldsStartFromTheMiddleGates) {
    points_series s{};
    s.rider_count = 39;
    s.events.resize(2);
    s.completed_events = 1;
    for (int j = 0; j < 39; ++j) {
        s.rider_numbers[j] = 40 + j;
        s.events[0].positions[j] = j;  // roster order
    }
    s.events[0].positions[39] = 39;  // the player last
    int lineup[rider_slot_count];
    ASSERT_EQ(fill_series_lineup(s, lineup), 1);
    EXPECT_EQ(lineup[10], 1) << "the last finisher takes the first gate of the order";
    EXPECT_EQ(lineup[9], 1000 + 40 + 38);
    EXPECT_EQ(lineup[39], 1000 + 40) << "the winner the last";
    int riders = 0;
    for (int code : lineup) riders += code != 0;
    EXPECT_EQ(riders, 40);
}

// Two events of the cup raced on the square course: slots 0..2 are the
// series riders 20, 21, 22 and slot 3 the player, each riding at its own
// pace. The race ends when all have finished two laps.
struct SeriesRaces : course_fixture {
    void SetUp() override {
        course_fixture::SetUp();
        begin_series_files();
        write_whole_file(folders.data + "series/cup.series", cup_text());
        release_file_index();
        scan_points_series();
        ASSERT_EQ(series_table.size(), 1u);
        for (int s = 0; s < 4; ++s) {
            bike& b = add_rider(s, s == 3 ? mode_local_human : mode_auto_pilot);
            if (s < 3) std::snprintf(b.parts.number_text, sizeof b.parts.number_text, "%d", 20 + s);
        }
    }
    void TearDown() override {
        end_series_files();
        course_fixture::TearDown();
    }
    // Enters the next event, as the menu does, and rides it at the paces
    // (feet per tick) of slots 0..3, to the end or for `ticks`.
    void race(const float (&pace)[4], int ticks = 3000) {
        for (bike* b : riders)
            if (b) {
                reset_rider_to_gate(*b, 0);
                b->finished = 0;
            }
        race_finished = 0;
        running_order_count = 0;
        entered_series = 0;
        entered_series_event = series_table[0].completed_events;
        for (int t = 0; t <= ticks && !race_finished; ++t)
            for (int s = 0; s < 4; ++s) ride_tick(*riders[s], race_start_tick + t, std::min(pace[s] * float(t), 1700.0f));
    }
    static std::string standings() { return read_whole_file(folders.home + "series/cup.series_standings"); }
};

TEST_F(SeriesRaces, StandingsAfterEachEventMatchThePointsTable) {
    // The player is known by its slot, not by the number it shares with 22.
    std::strcpy(riders[3]->parts.number_text, "22");
    // Player first, 21 second, 20 third, 22 fourth.
    race({0.9f, 0.95f, 0.85f, 1.0f});
    ASSERT_EQ(race_finished, 1);
    EXPECT_EQ(entered_series, -1);
    EXPECT_EQ(series_table[0].completed_events, 1);
    EXPECT_EQ(standings(), "3 2 4 1 \n");
    // The second moto closes the round: 22, 20, the player, 21.
    race({0.95f, 0.85f, 1.0f, 0.9f});
    ASSERT_EQ(race_finished, 1);
    EXPECT_EQ(standings(), "3 2 4 1 \n2 4 1 3 \n");
    const points_series& s = series_table[0];
    EXPECT_EQ(std::vector<int>(s.events[1].round_ranks, s.events[1].round_ranks + 4), (std::vector<int>{2, 3, 1, 0}));
    const std::vector<series_standings_row> rows = series_round_standings(s, 1);
    EXPECT_EQ(rows[0].rider, 3);
    EXPECT_EQ(rows[0].points, 25);
    EXPECT_EQ(rows[3].rider, 1);
    EXPECT_EQ(rows[3].points, 13);
    // What was written reads back the same at the next start.
    release_file_index();
    scan_points_series();
    EXPECT_EQ(series_table[0].completed_events, 2);
    EXPECT_EQ(std::vector<int>(series_table[0].events[1].round_ranks, series_table[0].events[1].round_ranks + 4),
              (std::vector<int>{2, 3, 1, 0}));
}

TEST_F(SeriesRaces, AnAbandonedEventScoresTheRunningOrderWithoutThePlayer) {
    race({0.9f, 0.95f, 0.85f, 1.0f}, 600);
    ASSERT_EQ(race_finished, 0);
    // Leaving the race: the next reset stores it.
    save_series_event_result();
    EXPECT_EQ(standings(), "2 1 3 4 \n") << "21, 20, 22 by the running order; the player unplaced";
    EXPECT_EQ(entered_series, -1);
    // A pending entry that no longer matches the events done is dropped.
    entered_series = 0;
    entered_series_event = 0;
    save_series_event_result();
    EXPECT_EQ(series_table[0].completed_events, 1);
    EXPECT_EQ(entered_series, -1);
    EXPECT_EQ(entered_series_event, -1);
}

TEST_F(SeriesRaces, AStandingsFileThatCannotBeWrittenKeepsTheOldOne) {
    race({0.9f, 0.95f, 0.85f, 1.0f});
    ASSERT_EQ(standings(), "3 2 4 1 \n");
    // A folder where the part file would go: the write fails.
    std::filesystem::create_directories(folders.home + "series/cup.series_standings.part/x");
    const int mark = message_ring_next;
    race({0.95f, 0.85f, 1.0f, 0.9f});
    EXPECT_EQ(standings(), "3 2 4 1 \n");
    const std::vector<std::string> lines = messages_since(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Can't write '@series/cup.series_standings'");
}

// ---- The series list's selection ----

struct SeriesList : ::testing::Test {
    void SetUp() override { bind_test_menu_keys(); }
    void TearDown() override {
        free_points_series();
        series_page = 0;
        current_menu_id = no_menu;
        selected_menu_item = 0;
    }
    static void make_series(int count) {
        series_table.assign(std::size_t(count), points_series{});
        for (points_series& s : series_table) s.name = "A series";
        series_page = 0;
        current_menu_id = series_list_menu_id;
        selected_menu_item = 0;
    }
    static int press(int key) {
        handle_series_list_menu(key);
        return selected_menu_item;
    }
};

TEST_F(SeriesList, TheSelectionSkipsWhatThePageDoesNotShow) {
    make_series(20);
    EXPECT_EQ(press(k_down), 2) << "no Prev Page on the first page";
    EXPECT_EQ(press(k_up), 0);
    selected_menu_item = 21;
    EXPECT_EQ(press(k_down), 21) << "no Next Page after exactly 20";
    make_series(23);
    selected_menu_item = 21;
    EXPECT_EQ(press(k_down), 22);
    EXPECT_EQ(press(k_enter), 22);
    EXPECT_EQ(series_page, 1);
    // On the last page of three rows the selection climbs back to the last
    // filled row, and down from there stays.
    EXPECT_EQ(press(k_other), 4);
    EXPECT_EQ(press(k_down), 4);
    EXPECT_EQ(press(k_up), 3);
    selected_menu_item = 2;
    EXPECT_EQ(press(k_up), 1);
    EXPECT_EQ(press(k_enter), 1);
    EXPECT_EQ(series_page, 0);
    // A row opens its series' event screen.
    selected_menu_item = 4;
    press(k_enter);
    EXPECT_EQ(current_menu_id, series_event_menu_id);
    EXPECT_EQ(selected_series, 2);
    EXPECT_EQ(selected_menu_item, 0);
    make_series(0);
    EXPECT_EQ(press(k_down), 0) << "nothing to select but the way back";
}

}  // namespace
