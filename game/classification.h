// The running order. Least form: every rider in slot order by gates passed.
#pragma once

void update_race_classification();
