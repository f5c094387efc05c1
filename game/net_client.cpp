// The online client, least form: no connection is ever opened.
#include "game/net_client.h"

const char* net_server_address = nullptr;
int net_server_tick = 0;
int arcade_locked = 0;
int rider_info_changed = 0;

void step_net_client() {}
void disconnect_from_server() {}
