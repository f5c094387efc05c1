// The pit board's closing-riders bar on a table of riders ahead: which of
// them came through the viewed rider's recent gate at most 3 s after it, a
// lap or more ahead, and how the bar reads.
#include "present/hud.h"

#include "core/globals.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "track/timing_gates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int viewed_slot_index = 5, ahead_slot = 1, other_slot = 2;

// Laps of four gates after a first lap of four. The viewed rider has passed
// ten gates, the last at tick 10000; gates 6 to 9 are the ones a rider a lap
// or more ahead can have come through after it. Gate 7 lies exactly 15 s
// before its latest gate, gate 6 a tick more.
struct closing_riders : ::testing::Test {
    std::unique_ptr<bike> viewed = std::make_unique<bike>();
    std::unique_ptr<bike> ahead = std::make_unique<bike>();
    std::unique_ptr<bike> other = std::make_unique<bike>();

    void SetUp() override {
        first_lap_gate_count = lap_gate_count = 4;
        const int ticks[10] = {1000, 2000, 3000, 4000, 5000, 6000, 8079, 8080, 9000, 10000};
        for (int g = 0; g < 10; ++g) set_rider_gate_tick(*viewed, g, ticks[g]);
        viewed->next_gate = 10;
        std::strcpy(ahead->parts.number_text, "7");
        std::strcpy(other->parts.number_text, "123456");
        rider_slots[viewed_slot_index] = viewed.get();
        rider_slots[ahead_slot] = ahead.get();
        rider_slots[other_slot] = other.get();
    }
    void TearDown() override {
        for (bike* b : {viewed.get(), ahead.get(), other.get()}) b->gate_ticks.release();
        for (int s : {viewed_slot_index, ahead_slot, other_slot}) rider_slots[s] = nullptr;
        first_lap_gate_count = lap_gate_count = 0;
        running_order_count = 0;
    }
    void set_rows(std::initializer_list<running_order_row> rows) {
        running_order_count = 0;
        for (const running_order_row& row : rows) running_order[running_order_count++] = row;
    }
    std::string text_of_row(int r) {
        char text[1024];
        closing_riders_text(*viewed, r, text, sizeof text);
        return text;
    }
};

TEST_F(closing_riders, ARiderAheadIsListedWhenItCameThroughTheRecentGateAtMost3sLater) {
    struct row_case {
        int gates_passed, last_gate_tick;
        const char* text;
        const char* why;
    };
    const row_case cases[] = {
        {14, 10000 + 384, " 7 (3.0) ", "a lap ahead, through gate 9 exactly 3 s later"},
        {14, 10000 + 385, "", "a tick more than 3 s"},
        {14, 10000, "", "through it on the same tick"},
        {14, 9999, "", "through it before the viewed rider"},
        {10, 10001, "", "no gate ahead"},
        {13, 9000 + 13, " 7 (0.1) ", "through gate 8 a lap on"},
        {12, 8080 + 64, " 7 (0.5) ", "gate 7, exactly 15 s before the latest gate"},
        {11, 8079 + 64, "", "gate 6, more than 15 s before the latest gate"},
        {18, 10000 + 128, " 7 (1.0) ", "two laps ahead, gate 9"},
        {17, 9000 + 200, " 7 (1.6) ", "two laps ahead, gate 8"},
    };
    for (const row_case& c : cases) {
        set_rows({{ahead_slot, c.gates_passed, c.last_gate_tick}, {viewed_slot_index, 10, 10000}});
        EXPECT_EQ(text_of_row(1), c.text) << c.why;
    }
}

TEST_F(closing_riders, OnlyRowsAboveTheViewedRiderCountInTheirOrder) {
    set_rows({{other_slot, 18, 10000 + 128}, {ahead_slot, 14, 10000 + 256}, {viewed_slot_index, 10, 10000},
              {3, 14, 10000 + 64}});
    EXPECT_EQ(text_of_row(2), " 12345 (1.0)  7 (2.0) ") << "number texts are cut to five characters";
    EXPECT_EQ(text_of_row(1), " 12345 (1.0) ");
    EXPECT_EQ(text_of_row(0), "") << "the leader has nobody ahead";
    // Level on gates is not ahead, even just behind through an earlier gate.
    set_rider_gate_tick(*viewed, 5, 9500);
    set_rows({{ahead_slot, 10, 9500 + 128}, {viewed_slot_index, 10, 10000}});
    EXPECT_EQ(text_of_row(1), "");
    set_rows({{other_slot, 18, 10000 + 128}, {ahead_slot, 14, 10000 + 256}, {viewed_slot_index, 10, 10000}});
    // An unrecorded gate tick of the viewed rider lists nobody through it.
    set_rider_gate_tick(*viewed, 9, -1);
    EXPECT_EQ(text_of_row(2), "");
}

TEST_F(closing_riders, NothingInTheFirstLapOrAlone) {
    set_rows({{ahead_slot, 8, 3000 + 128}, {viewed_slot_index, 3, 3000}});
    viewed->next_gate = 3;
    EXPECT_EQ(text_of_row(1), "") << "the viewed rider is still in its first lap";
    viewed->next_gate = 4;
    set_rider_gate_tick(*viewed, 3, 3000);
    set_rows({{ahead_slot, 8, 3000 + 128}, {viewed_slot_index, 4, 3000}});
    EXPECT_EQ(text_of_row(1), " 7 (1.0) ") << "its first lap done";
    set_rows({{viewed_slot_index, 4, 3000}});
    EXPECT_EQ(text_of_row(0), "");
}

}  // namespace
