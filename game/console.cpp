// The console, least form: keys edit the console line; page up and page
// down scroll the message log.
#include "game/console.h"

#include "core/messages.h"
#include "game/controls.h"
#include "present/menus.h"

#include <algorithm>

void handle_console_key(int event) {
    if (event == ui_keys[ui_page_up] || event == ui_keys[ui_page_down]) {
        const int step = event == ui_keys[ui_page_up] ? 10 : -10;
        console_scroll = std::clamp(console_scroll + step, 0, message_ring_size - 50);
        return;
    }
    handle_text_field_key(console_input, event);
}
