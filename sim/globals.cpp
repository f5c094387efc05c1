// Storage of the bike simulation's run-wide values.
#include "sim/globals.h"

dxWorld* ode_world = nullptr;
dxJointGroup* contact_group = nullptr;
int roost_frequency = 1000;
