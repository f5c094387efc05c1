// The online race client. Least form: always offline.
#pragma once

extern const char* net_server_address;  // null offline
extern int net_server_tick;

void step_net_client();
// Sends the disconnect and returns the client to its offline state.
void disconnect_from_server();
extern int arcade_locked;  // the server locked arcade physics off
extern int rider_info_changed;  // the rider's bike, name, number or skins changed
