// The console: the line typed under the message log. Least form: the line
// is edited in place; its commands arrive with the console itself.
#pragma once

// A key pressed while the message log is open.
void handle_console_key(int event);
