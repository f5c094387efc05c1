// The running order, least form: riders by gates passed, ties in slot order.
#include "game/classification.h"

#include "game/race_state.h"
#include "sim/bike.h"

#include <algorithm>

void update_race_classification() {
    running_order_count = 0;
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slots[s]) running_order[running_order_count++] = {s, rider_slots[s]->next_gate, 0};
    std::stable_sort(running_order, running_order + running_order_count,
                     [](const running_order_row& a, const running_order_row& b) { return a.gates_passed > b.gates_passed; });
}
