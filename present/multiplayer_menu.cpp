// The multiplayer screen: connect to a race server (with a history of the
// last 16 addresses), disconnect, ask for a restart, and while racing online
// the riders of the race with their ping. The connection itself is the
// online client's; this screen only names the server or changes its state.
#include "present/menus.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "core/messages.h"
#include "game/controls.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_state.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The connect address: stays valid while the client uses it.
char connect_address[128] = "";

// The title is drawn as a plain label box and is absent from multiplayer_items, so it can't be
// selected.
menu_button multiplayer_title = {"Multiplayer", {}};
menu_button multiplayer_back = {"Back to Main Menu", {}};
menu_button connect_button = {"Connect", {}};
menu_button restart_button = {"Request Restart", {}};

}  // namespace


// The order must match the selection numbers in draw_multiplayer_menu and the cases in
// handle_multiplayer_menu, since a hover stores the index found here as the selection.
const item_rect* const multiplayer_items[] = {&multiplayer_back.rect, &connect_button.rect, &restart_button.rect,
                                              &opt_server_name.rect, nullptr};

namespace {

void draw_player_row(float y, const char* slot, const char* ping, const char* number, const char* bike,
                     const char* name) {
    // The push and pop keep the row's offsets from adding up, so each y counts from the list's own
    // origin.
    glPushMatrix();
    glTranslatef(0, y, 0);
    draw_text_centered_shadow(1, 1, 1, 1, 0.5f, 4, slot);
    draw_text_centered_shadow(1, 1, 1, 1, 4, 8, ping);
    draw_text_centered_shadow(1, 1, 1, 1, 8, 12, number);
    draw_text_centered_shadow(1, 1, 1, 1, 12, 20, bike);
    glTranslatef(20, 0, 0);
    draw_text_shadow(1, 1, 1, 1, name);
    glPopMatrix();
}

void draw_player_list() {
    draw_quad_rgba(0, 0, 0, 0.25f, 0.5f, 0, 39.5f, 1);
    draw_player_row(0, "Slot", "Ping", "No.", "Bike", "Name");
    float y = 0;
    int listed = 0;
    for (int s = 0; s < rider_slot_count; ++s) {
        const rider_identity& id = rider_identities[s];
        // Only slots marked remote or human get a row; the others take up no space in the list.
        if (id.online_lineup != lineup_remote && id.online_lineup != lineup_human) continue;
        y -= 1;
        listed += 1;
        // Striping follows the count of listed riders, not the slot number, so it alternates
        // across gaps. If slots 0, 3 and 7 are listed, they sit at y -1, -2 and -3 and slot 3 gets
        // the lighter band.
        if (listed % 2 == 0) draw_quad_rgba(1, 1, 1, 0.25f, 0.5f, y, 39.5f, y + 1);
        char slot[16], ping[16];
        std::snprintf(slot, sizeof slot, "%d", s);
        // The conversion to int drops the fraction: with a time_step of 1/128, a ping of 10 gives
        // 78.125 and shows as 78.
        std::snprintf(ping, sizeof ping, "%d", int(id.ping * time_step * 1000));
        draw_player_row(y, slot, ping, id.number, id.bike ? id.bike : "", id.name ? id.name : "");
    }
}

void connect_or_disconnect() {
    // A net_socket of -1 means there is no connection, the same test that picks the button's
    // label.
    if (net_socket != -1) {
        leave_server();
        return;
    }
    const char* text = opt_server_name.text;
    remember_server_name(text);
    // The client is given a pointer to this copy, not to the field's text, so later typing or
    // browsing the history can't change the address under it. Longer text is cut to 127
    // characters.
    std::snprintf(connect_address, sizeof connect_address, "%s", text);
    net_server_address = connect_address;
    open_menu(no_menu);
}

void show_history_entry(int cursor) {
    server_history_cursor = cursor;
    set_text_field(opt_server_name, server_name_history[cursor]);
    // The caret may stand past the end of a shorter entry: at 12 with a 9-character address it is
    // pulled back to 9.
    opt_server_name.caret = std::min(opt_server_name.caret, int(std::strlen(opt_server_name.text)));
}

// A server_history_cursor of -1 means no entry is being shown; page up moves to higher indices and
// page down to lower ones. Other keys edit the text and leave the cursor where it is.
void handle_server_field(int event) {
    if (event == ui_keys[ui_page_up]) {
        int c = std::min(server_history_cursor + 1, 15);
        // Entry 0 is passed over when the field already holds it, as the first page up would
        // otherwise seem to do nothing.
        if (c == 0 && server_name_history[0][0] && std::strcmp(server_name_history[0], opt_server_name.text) == 0) c = 1;
        // An empty entry marks the end of the history. With entries 0 to 2 filled and the cursor
        // at 2, c is 3, so the cursor stays at 2 and the field keeps its text.
        if (!server_name_history[c][0]) {
            server_history_cursor = c - 1;
            return;
        }
        show_history_entry(c);
    } else if (event == ui_keys[ui_page_down]) {
        // Leaving entry 0 only resets the cursor; its address remains in the field.
        if (server_history_cursor == 0)
            server_history_cursor = -1;
        else if (server_history_cursor > 0)
            show_history_entry(server_history_cursor - 1);
    } else {
        handle_text_field_key(opt_server_name, event);
    }
}

}  // namespace

void draw_multiplayer_menu() {
    // The label is chosen again on every draw, so it follows a connection that opens or closes
    // while the screen is up.
    connect_button.label = net_socket == -1 ? "Connect" : "Disconnect";
    draw_menu_backdrop();
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_menu(32, 0, -1.125f, cursor, scale);
    draw_label_box(multiplayer_title.label, menu_palette.label_text, menu_palette.label_box, 15, 0);
    advance_menu_layout(cursor, 0, -2);
    draw_menu_button(multiplayer_back, s == 0, cursor, scale, 15, 0);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(connect_button, s == 1, cursor, scale, 15, 0);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(restart_button, s == 2, cursor, scale, 15, 0);
    advance_menu_layout(cursor, 5.3333f, -2.875f);
    draw_text_field_item(opt_server_name, s == 3, cursor, scale, 32, 0, 0.1875f);
    if (net_socket != -1 && net_client_state == net_racing) {
        // The x step takes back the 5.3333 added for the address field, which leaves the list
        // 1.3333 units from the buttons' left edge.
        advance_menu_layout(cursor, 1.3333f - 5.3333f, -2.375f);
        draw_player_list();
    }
    end_menu();
}

void handle_multiplayer_menu(int event) {
    // The selection moves first, so the switch passes the same event to the newly selected item.
    // The 4 must equal the number of rectangles in multiplayer_items.
    move_menu_selection(event, 4);
    switch (selected_menu_item) {
    case 0:
        if (is_activate_key(multiplayer_back, event)) open_menu(main_menu_id);
        break;
    case 1:
        if (is_activate_key(connect_button, event)) connect_or_disconnect();
        break;
    case 2:
        if (!is_activate_key(restart_button, event)) break;
        request_restart();
        open_menu(no_menu);
        break;
    case 3: handle_server_field(event); break;
    default: break;
    }
}
