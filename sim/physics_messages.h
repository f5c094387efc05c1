// What the physics library says goes to the log. Its messages (a solver
// that gave up on a step, say) are logged up to a bound, so a bike stuck in
// a bad state cannot fill the disk; its errors and internal errors, after
// which the library ends the program itself, are always logged first.
#pragma once

// Installs the handlers; once, when the physics library is started.
void install_physics_message_handlers();
// Messages logged and seen since the handlers were installed.
int physics_messages_logged();
int physics_messages_seen();
