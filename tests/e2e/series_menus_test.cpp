// The default points series played from the menus by keys: its first event
// entered, left for the main menu and the program closed, which records the
// event; at the next start the standings bring the second event, which is
// entered once however often "Enter Next Event" is pressed, and practised.
#include "support/scripted_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const config = "video_mode=Windowed\nxres=320\nyres=240\n";

// From the main menu to the Valley Cup's event screen.
const std::vector<std::string> to_the_cup = {"down", "down", "enter", "down", "enter"};

std::vector<std::string> keys_of(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> keys;
    for (const auto& p : parts) keys.insert(keys.end(), p.begin(), p.end());
    return keys;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n += 1;
    return n;
}

// The places of one standings line: nine numbers, each once.
std::vector<int> places_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<int> places;
    for (int v; in >> v;) places.push_back(v);
    std::vector<int> sorted = places;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << line;
    return places;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SeriesMenus, TheDefaultSeriesIsPlayedEventAfterEvent) {
    const std::string home = new_program_home("series-menus", config);
    const std::string folder = home + "/Brovarra";
    const std::string standings = folder + "/series/valley_cup.series_standings";

    // Enter the first event, ride a little, leave for the menu and close.
    std::vector<std::string> keys = keys_of({to_the_cup, {"down", "enter"}});
    std::string script = menu_key_script(keys, 10) + "600:esc:1,600:esc:0," + close_request_at(650);
    child_result r = run_scripted_program(BV_PROGRAM, home, script);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::string log = read_whole_file(folder + "/lastlog.txt");
    EXPECT_EQ(count_of(log, "Series race: Hollowmere Moto 1, event 1 of Valley Cup on hollowmere: 0 minutes, 3 laps\n"), 1)
        << log;
    std::vector<std::string> lines = lines_of(read_whole_file(standings));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(places_of(lines[0]).back(), 9) << "the player left unfinished: last";
    EXPECT_EQ(lines[0].back(), ' ');

    // The second event comes next; entered again while pending, nothing
    // starts; practised, the pending event is recorded first.
    keys = keys_of({to_the_cup, {"down", "enter"}});
    const int second_menu = 10 + 3 * int(keys.size()) + 200;
    std::vector<std::string> again = keys_of({{"esc"}, to_the_cup, {"down", "enter", "down", "enter"}});
    script = menu_key_script(keys, 10) + menu_key_script(again, second_menu) +
             close_request_at(second_menu + 3 * int(again.size()) + 300);
    r = run_scripted_program(BV_PROGRAM, home, script);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    log = read_whole_file(folder + "/lastlog.txt");
    const std::string second = "Series race: Hollowmere Moto 2, event 2 of Valley Cup on hollowmere: 0 minutes, 3 laps\n";
    EXPECT_EQ(count_of(log, second), 2) << "entered once, then practised\n" << log;
    EXPECT_EQ(count_of(log, "Series race: "), 2) << log;
    lines = lines_of(read_whole_file(standings));
    ASSERT_EQ(lines.size(), 2u) << "the practice is not recorded";
    EXPECT_EQ(places_of(lines[1]).back(), 9);
    std::filesystem::remove_all(home);
}

}  // namespace
