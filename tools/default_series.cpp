// The "Valley Cup": eight computer riders on four-stroke 250s and the player,
// two motos at Hollowmere and two at Redcut Quarry. Both motos of a round
// score moto points; the second closes the round, ranks the riders by the
// moto points of both and awards championship points by that rank.
#include "tools/default_series.h"

#include "tools/default_tracks.h"

namespace {

// Points by place, 1st to 20th; places 21 to 40 score nothing.
constexpr int place_points[20] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr int riders[] = {40, 45, 50, 54, 60, 65, 70, 76};
constexpr int laps = 3;

std::string points_line(bool scoring) {
    std::string line;
    for (int place = 0; place < 40; ++place) {
        line += std::to_string(scoring && place < 20 ? place_points[place] : 0);
        line += place + 1 < 40 ? " " : "\n";
    }
    return line;
}

}  // namespace

std::string default_series_text() {
    std::string text = "\"Valley Cup\"\n";
    text += std::to_string(sizeof riders / sizeof riders[0]) + " Amateur\n";
    for (int number : riders) text += std::to_string(number) + " ";
    text += "\n4\n";
    for (const default_track& track : default_tracks)
        for (int moto = 1; moto <= 2; ++moto) {
            text += "\"" + std::string(track.display_name) + " Moto " + std::to_string(moto) + "\" ";
            text += std::string(track.folder) + " 0 " + std::to_string(laps) + "\n";
            text += points_line(true);
            text += points_line(moto == 2);
        }
    return text;
}
