// The points series screens: the list of series in pages of 20, and a
// series' event screen with its standings table round by round, from which
// the next event is entered for points, practised, or the points reset.
#include "present/menus.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "game/controls.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/series.h"
#include "kevo/kevo.h"
#include "track/track_directory.h"

#include <GL/gl.h>

#include <array>
#include <cstdio>

// Runs two linked screens: a paged list that sets selected_series, and an event screen that draws
// that series' standings and starts or resets it. Both work on series_table and on the shared
// selected_menu_item, whose value is the position of an item in the screen's item array. The list
// rows hold only labels, refilled from series_page before each draw and key. Entering an event
// also notes the series and event in entered_series and entered_series_event, while practising
// starts the same race without that note.
int series_page = 0;
menu_button series_list_rows[20] = {};

namespace {

menu_button back_to_main = {"Back to Main Menu", {}};
menu_button previous_page = {"Prev Page", {}};
menu_button next_page = {"Next Page", {}};

menu_button back_to_list = {"Back to Points Series List", {}};
menu_button enter_event = {"Enter Next Event", {}};
menu_button practice_event = {"Practice Next Event", {}};
menu_button reset_points = {"Reset Points", {}};

// The positions are the item numbers used by hidden_list_item and handle_series_list_menu: 0 back,
// 1 previous, 2 to 21 the rows, 22 next. Entry 23 stays null and ends the list.
constexpr std::array<const item_rect*, 24> series_list_array = [] {
    std::array<const item_rect*, 24> a{};
    a[0] = &back_to_main.rect;
    a[1] = &previous_page.rect;
    for (int k = 0; k < 20; ++k) a[2 + k] = &series_list_rows[k].rect;
    a[22] = &next_page.rect;
    return a;
}();
constexpr const item_rect* series_event_array[] = {&back_to_list.rect, &enter_event.rect, &practice_event.rect,
                                                    &reset_points.rect, nullptr};

int series_count() { return int(series_table.size()); }
// 20 series give page 0 and 21 give page 1. An empty table also gives 0, since -1 / 20 truncates
// toward zero.
int last_series_page() { return (series_count() - 1) / 20; }

void fill_series_rows() {
    for (int k = 0; k < 20; ++k) {
        const int i = series_page * 20 + k;
        // A null label marks a row past the end of the table; the key handler tests it before
        // opening a series.
        series_list_rows[k].label = i < series_count() ? series_table[std::size_t(i)].name : nullptr;
    }
}

void turn_series_page(int step) {
    const int pages = (series_count() + 19) / 20;
    int p = series_page + step;
    // The upper bound is applied first: with no series it is -1, which the next test brings back
    // to 0.
    if (p > pages - 1) p = pages - 1;
    if (p < 0) p = 0;
    series_page = p;
    fill_series_rows();
}

// Items the list does not show: "Prev Page" on the first page, the empty
// rows and "Next Page" on the last.
bool hidden_list_item(int item) {
    if (item == 1 && series_page == 0) return true;
    if (series_page != last_series_page()) return false;
    // With 45 series, page 2 has 5 rows in items 2 to 6, so items 7 to 21 are hidden along with
    // 22.
    const int rows = series_count() - series_page * 20;
    return (item >= rows + 2 && item <= 21) || item == 22;
}

// Null when selected_series is outside the table, so callers must test the result.
points_series* shown_series() {
    return selected_series >= 0 && selected_series < series_count() ? &series_table[std::size_t(selected_series)]
                                                                     : nullptr;
}

// ---- The standings table ----

struct round_of_table {
    int closing;  // the event that closes it
    int first;    // its first moto (== closing when it has none)
};

// Splits the events into rounds, each ending at an event for which closes_round holds. If only
// events 1 and 2 close rounds, the result is {1, 0} and {2, 2}: one moto before the first closing
// event, none before the second. Events after the last closing one belong to no round.
std::vector<round_of_table> rounds_of(const points_series& s) {
    std::vector<round_of_table> rounds;
    int first = 0;
    for (int k = 0; k < int(s.events.size()); ++k) {
        if (!closes_round(s.events[std::size_t(k)])) continue;
        rounds.push_back({k, first});
        first = k + 1;
    }
    return rounds;
}

// One rider's cell of a round: points and places, "-" for what is not done.
void format_round_cell(const points_series& s, const round_of_table& r, int rider, char* out, int size) {
    const int done = s.completed_events, motos = r.closing - r.first;
    const series_event& last = s.events[std::size_t(r.closing)];
    // Ranks and positions count from 0: the rank indexes the points directly and gets 1 added for
    // display.
    const int points = last.round_points[last.round_ranks[rider]];
    auto place = [&](int k) { return s.events[std::size_t(k)].positions[rider] + 1; };
    // A round counts as run once its closing event's index is below the completed count. A round
    // with one moto passes through "-", then "- (3-)" after the moto, then for example "40 (3-1)".
    if (motos == 0 && r.closing < done)
        std::snprintf(out, std::size_t(size), "%d (%d)", points, last.round_ranks[rider] + 1);
    else if (motos == 1 && r.closing < done)
        std::snprintf(out, std::size_t(size), "%d (%d-%d)", points, place(r.first), place(r.closing));
    else if (motos == 1 && r.first < done)
        std::snprintf(out, std::size_t(size), "- (%d-)", place(r.first));
    else if (motos == 2 && r.closing < done)
        std::snprintf(out, std::size_t(size), "%d (%d-%d-%d)", points, place(r.first), place(r.first + 1),
                      place(r.closing));
    else
        std::snprintf(out, std::size_t(size), "-");
}

void white_cell(float x0, float x1, const char* text) { draw_text_centered_shadow(1, 1, 1, 1, x0, x1, text); }

// One block of up to eight rounds from round `first`, in table units.
void draw_standings_block(const points_series& s, const std::vector<round_of_table>& rounds, int first) {
    // The last block may be narrower: 11 rounds give 8 columns, then 3.
    const int columns = std::min(8, int(rounds.size()) - first);
    char text[64];
    draw_quad_rgba(0, 0, 0, 0.5f, 0, 0, 57, 1);
    white_cell(0, 3, "No.");
    white_cell(3, 6, "Total");
    for (int c = 0; c < columns; ++c) {
        std::snprintf(text, sizeof text, "Rd %d", first + c + 1);
        white_cell(6 + 6 * float(c), 12 + 6 * float(c), text);
    }
    // The count runs through this block's last round, 8 and then 11 for 11 rounds, so row order
    // and totals are fetched anew for each block.
    const std::vector<series_standings_row> rows = series_round_standings(s, first + columns);
    for (int i = 0; i < int(rows.size()); ++i) {
        // The moves add up and are not undone here, which leaves the origin on the last row for
        // the next block to start below. draw_standings restores the matrix at the end.
        glTranslatef(0, -1, 0);
        if (i % 2 == 1) draw_quad_rgba(1, 1, 1, 0.25f, 0, 0, 57, 1);
        const int rider = rows[std::size_t(i)].rider;
        // Only indices below rider_count are looked up in rider_numbers; another rider gets the
        // text of opt_number, in a bluish tint.
        if (rider < s.rider_count) {
            std::snprintf(text, sizeof text, "%d", s.rider_numbers[rider]);
            white_cell(0, 3, text);
        } else {
            draw_text_centered_shadow(0.75f, 0.75f, 1, 1, 0, 3, opt_number.text);
        }
        for (int c = 0; c < columns; ++c) {
            format_round_cell(s, rounds[std::size_t(first + c)], rider, text, sizeof text);
            white_cell(6 + 6 * float(c), 12 + 6 * float(c), text);
        }
        std::snprintf(text, sizeof text, "%d", rows[std::size_t(i)].points);
        white_cell(3, 6, text);
    }
}

void draw_standings(const points_series& s) {
    char title[1024];
    // completed_events doubles as the index of the next event: after 3 events, events[3] is next.
    // When it reaches the number of events there is none left to name.
    if (s.completed_events < int(s.events.size()))
        std::snprintf(title, sizeof title, "Next Event: %.900s", s.events[std::size_t(s.completed_events)].name);
    else
        std::snprintf(title, sizeof title, "%.900s Final Standings", s.name);
    draw_quad_rgba(0, 0, 0, 0.5f, 0, 0, 38, 1);
    white_cell(0, 38, title);
    glPushMatrix();
    glTranslatef(0, -1, 0);
    // The table is 57 units wide, and 57 * 2/3 = 38 matches the title bar above it.
    const float third = 2.0f / 3;
    glScalef(third, third, third);
    const std::vector<round_of_table> rounds = rounds_of(s);
    // The test comes after the drawing, so a series without rounds still gets a header and its
    // rows. 8 rounds make one block, 9 make two.
    for (int first = 0;; first += 8) {
        draw_standings_block(s, rounds, first);
        if (first + 8 >= int(rounds.size())) break;
        glTranslatef(0, -1.5f, 0);
    }
    glPopMatrix();
}

}  // namespace

const item_rect* const* const series_list_items = series_list_array.data();
const item_rect* const* const series_event_items = series_event_array;

void draw_series_list_menu() {
    fill_series_rows();
    draw_list_page("Points Series", back_to_main, previous_page, series_list_rows, next_page, series_page != 0,
                   series_page != last_series_page());
}

void handle_series_list_menu(int event) {
    fill_series_rows();
    const bool up = event == ui_keys[ui_up], down = event == ui_keys[ui_down];
    // Any key but up searches downward, so a selection left on an item that a page turn has hidden
    // is also moved at the next key.
    int d = up ? -1 : 1;
    int s = selected_menu_item + (down ? 1 : 0) - (up ? 1 : 0);
    // Every item but 0 may be hidden, and item 0 never is: the walk ends.
    while (s >= 1 && s <= 22 && hidden_list_item(s)) {
        // Nothing lies below item 22, so the search turns back upward. With 5 rows on the last
        // page, down from item 6 runs through 7 to 22 and returns to 6.
        if (s == 22) {
            s = 21;
            d = -1;
            continue;
        }
        s += d;
    }
    if (s < 0) s = 0;
    if (s > 22) s = 22;
    selected_menu_item = s;
    if (s == 0) {
        if (is_activate_key(back_to_main, event)) open_menu(main_menu_id);
    } else if (s == 1) {
        if (is_activate_key(previous_page, event)) turn_series_page(-1);
    } else if (s == 22) {
        if (is_activate_key(next_page, event)) turn_series_page(+1);
    } else if (series_list_rows[s - 2].label && is_activate_key(series_list_rows[s - 2], event)) {
        // Item 5 on page 2 is series 2 * 20 + 3 = 43.
        selected_series = series_page * 20 + (s - 2);
        open_menu(series_event_menu_id);
    }
}

void draw_series_event_menu() {
    draw_menu_backdrop();
    const points_series* series = shown_series();
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_menu(32, 0, -1.125f, cursor, scale);
    // The head takes the buttons of items 0 and 1, so the highlight tests below start at 2.
    draw_menu_head(series ? series->name : "", back_to_list, enter_event, cursor, scale);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(practice_event, s == 2, cursor, scale, 15, 0);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(reset_points, s == 3, cursor, scale, 15, 0);
    if (series) {
        advance_menu_layout(cursor, 2.333334f, -2);
        draw_standings(*series);
    }
    end_menu();
}

void handle_series_event_menu(int event) {
    move_menu_selection(event, 4);
    points_series* series = shown_series();
    switch (selected_menu_item) {
    case 0:
        if (is_activate_key(back_to_list, event)) open_menu(series_list_menu_id);
        break;
    case 1:
        // An entry still to be recorded is not entered twice.
        if (!is_activate_key(enter_event, event) || selected_series == entered_series) break;
        open_menu(no_menu);
        // The entry is noted only when the race has started; a refused lineup leaves the earlier
        // values alone.
        if (series && start_series_race()) {
            entered_series = selected_series;
            entered_series_event = series->completed_events;
        }
        break;
    case 2:
        if (!is_activate_key(practice_event, event)) break;
        open_menu(no_menu);
        start_series_race();
        break;
    case 3:
        if (!is_activate_key(reset_points, event) || !series) break;
        // The count is zeroed before the other two calls, so both see a series with no event
        // completed.
        series->completed_events = 0;
        update_series_totals(*series);
        write_series_standings(*series);
        break;
    }
}

// Sets up the next event of the selected series and returns 1, or returns 0 before changing the
// track or the connection when there is no series or no lineup. Both entering and practising come
// through here.
int start_series_race() {
    points_series* series = shown_series();
    int lineup[rider_slot_count];
    if (!series || !fill_series_lineup(*series, lineup)) return 0;
    const series_event& e = series->events[std::size_t(series->completed_events)];
    // This overwrites the track chosen on the other screens, which share opt_track.
    opt_track.current = e.track;
    disconnect_from_server();
    kevo_log("Series race: %s, event %d of %s on %s: %d minutes, %d laps\n", e.name, series->completed_events + 1,
             series->name, e.track < track_list_count ? track_dir_list[e.track] : "", e.minutes, e.laps);
    // The minutes become seconds and then a whole number of time steps, with any fraction dropped.
    reset_race(lineup, 0, opt_record.current, int(e.minutes * 60 / time_step), e.laps, series->skill);
    return 1;
}
