// An online race on the default track through the test race server (label
// gl: the race loads textures): the handshake to racing, rider states both
// ways with a second rider the server relays, a restart under a new race
// number, hostile packets in the race, and the disconnect.
#include "core/fonts.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/net_client.h"
#include "game/race_progress.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "game/reliable_messages.h"
#include "game/track_list.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "sim/packed_state.h"
#include "support/gl_window.h"
#include "support/race_server_peer.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "track/globals.h"
#include "track/statues.h"
#include "track/track_directory.h"
#include "track/track_folder.h"
#include "track/terrain.h"
#include "track/billboards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the real network client and a scripted server in one thread on a simulated clock, so every
// wait is counted in ticks. SetUp builds the window, physics world, track and server, then names
// the server's address; the handshake needs nothing more than tick(). Each tick() moves the shared
// clock, steps the client, runs the race, mirrors the client's state onto the second rider and
// lets the server answer. Both tests first call race_online() to reach the racing state, then
// check the game's globals, which TearDown clears again.
scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("net-race-gl");
    return f;
}
// Calls folders() during static initialisation, so the scratch folders are chosen before the tests
// begin. Nothing reads the reference itself.
[[maybe_unused]] const scratch_search_folders& early = folders();

// Distance over the ground only: height is y, as the gravity vector shows, and is left out.
float frame_distance(const bike& a, const bike& b) {
    const dReal* p = dBodyGetPosition(get_rider_frame_body(a));
    const dReal* q = dBodyGetPosition(get_rider_frame_body(b));
    return float(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2])));
}

struct NetRaceGl : ::testing::Test {
    // Runs once for the suite, before the first SetUp, whose scan_tracks() needs tracks to find.
    static void SetUpTestSuite() { ASSERT_TRUE(write_default_data(folders().data)); }

    kevo_window* window = nullptr;
    race_server_peer peer;
    // Owns the characters net_server_address points to, so it must live and stay unchanged while
    // the client uses that pointer.
    std::string address;
    // A second rider the server holds: its states are the client's own,
    // moved along x.
    static constexpr std::uint32_t phantom_slot = 5;

    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        game_window = window;
        shaders_active = 0;
        load_fonts();
        for (dyn_array<int>& buffer : statue_query_buffers) buffer.init();
        trackside_cameras.init();
        dInitODE2(0);
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
        ASSERT_TRUE(scan_tracks());
        select_start_track("hollowmere");
        // Only the first entry is named; the language sets the others to zero.
        int lineup[rider_slot_count] = {lineup_human};
        ASSERT_EQ(reset_race(lineup, 0, 0, 0, 3, 0), 1);
        ASSERT_TRUE(peer.ok());
        // Server and client read the same simulated clock, so they cannot drift apart however
        // slowly the test runs.
        peer.clock = [] { return wall_clock; };
        peer.track = "hollowmere";
        std::memcpy(peer.track_hash, track_hash, 20);
        peer.start_tick = 256;
        // Must come before the client connects: this puts the phantom at index 0 of the server's
        // list and the client at index 1, which me() and phantom() rely on.
        peer.hold_rider(phantom_slot, "sp125|||||\n55\nPhantom");
        wall_clock = 50;
        address = peer.address();
        net_server_address = address.c_str();
    }
    // The order matters: bikes go before dCloseODE() because their bodies live in its world, and
    // fonts and textures go while the GL window still exists.
    void TearDown() override {
        reset_net_client();
        free_race_bikes();
        track_dir = nullptr;
        free_track_list();
        free_fonts();
        for (dyn_array<int>& buffer : statue_query_buffers) buffer.release();
        trackside_cameras.release();
        dCloseODE();
        purge_textures(1);
        purge_models(1);
        game_window = nullptr;
        close_test_gl_window(window);
    }

    // at() throws when the client is not in the list, so tick() checks the size before it calls
    // this.
    race_server_peer::client& me() { return peer.clients.at(1); }
    race_server_peer::client& phantom() { return peer.clients.at(0); }

    // A tick of the game as the tick driver runs it, then the server; the
    // phantom rides 30 ft beside the client.
    void tick() {
        wall_clock += time_step;
        step_net_client();
        // The race waits for an open socket and a first server tick; before that there is no
        // server clock to follow.
        if (net_socket != -1 && net_server_tick > 0) run_race_tick();
        // The slot test makes sure index 0 is still the phantom. The state copied here is the one
        // the server took in at an earlier poll, and the poll below can then relay it.
        if (peer.clients.size() > 1 && !me().last_state.empty() && peer.clients.at(0).slot == phantom_slot) {
            phantom().last_state = me().last_state;
            phantom().last_state_tick = me().last_state_tick;
        }
        peer.poll();
    }
    // The limit is simulated time, not real time. The condition is tested before each tick and
    // once after the last, so one that already holds costs no tick.
    bool run_until(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < int(seconds / time_step); ++i) {
            if (done()) return true;
            tick();
        }
        return done();
    }
    void race_online() {
        ASSERT_TRUE(run_until([] { return net_client_state == net_racing; }, 5));
        EXPECT_EQ(local_rider_slot, 1);
        ASSERT_NE(rider_slots[1], nullptr);
        ASSERT_NE(rider_slots[phantom_slot], nullptr) << "the other rider has a bike";
        EXPECT_EQ(rider_slot_modes[1], mode_local_human);
        EXPECT_EQ(rider_slot_modes[phantom_slot], mode_history);
        EXPECT_EQ(race_start_tick, 256);
        EXPECT_EQ(erode_rate, -1) << "until the server sets it";
        EXPECT_EQ(current_terrain->edit_lock, 1);
    }
};

TEST_F(NetRaceGl, RidersRaceExchangeStatesRestartAndLeave) {
    // Taken before the handshake, so the messages checked at the end cover both the connection and
    // the restart.
    const int mark = message_ring_next;
    race_online();
    const float apart = frame_distance(*rider_slots[1], *rider_slots[phantom_slot]);
    const int states_before = me().states_received;
    ASSERT_TRUE(run_until([] { return rider_identities[phantom_slot].last_state_tick > 0; }, 2));
    for (int i = 0; i < 256; ++i) tick();
    // 256 ticks at one state per four give 64. The count began before the wait for the phantom's
    // first state, so a few more are allowed.
    const int sent = me().states_received - states_before;
    EXPECT_GE(sent, 60) << "a state every fourth tick";
    EXPECT_LE(sent, 66);
    EXPECT_GT(rider_identities[phantom_slot].last_state_tick, 0u);
    // The limit is a quarter of the starting gap but at least 1 ft: a gap of 12 ft gives 3, a gap
    // of 2 ft gives 1 rather than 0.5.
    EXPECT_LT(frame_distance(*rider_slots[1], *rider_slots[phantom_slot]), std::max(1.0f, apart / 4))
        << "the other rider is placed from its states (it rides where the client does)";
    EXPECT_GT(net_server_tick, 0);
    EXPECT_NEAR(current_tick, int(peer.server_tick()), 8) << "the race clock follows the server's";

    peer.restart();
    ASSERT_TRUE(run_until([] { return net_client_state == net_restarting; }, 1));
    // The state alone would not tell the new race from the old one, so the race number is checked
    // too.
    ASSERT_TRUE(run_until([] { return net_client_state == net_racing && net_race_number == 2; }, 5));
    ASSERT_NE(rider_slots[phantom_slot], nullptr);
    std::vector<std::string> lines;
    for (std::string l : messages_since(mark)) {
        while (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    for (const char* want : {"Contacting server", "Sending client info", "Sending track acknowledgment", "3 laps",
                             "Sending restart"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;

    leave_server();
    EXPECT_EQ(net_client_state, net_leaving);
    // Leaving takes further ticks: leave_server() only changes the state, and the socket closes
    // later.
    ASSERT_TRUE(run_until([] { return net_socket == -1; }, 2));
    EXPECT_EQ(net_server_address, nullptr);
    EXPECT_EQ(peer.clients.size(), 1u) << "the server let the client go";
}

TEST_F(NetRaceGl, HostilePacketsInTheRaceChangeNothing) {
    race_online();
    for (int i = 0; i < 64; ++i) tick();
    const std::uint32_t phantom_tick = rider_identities[phantom_slot].last_state_tick;
    const std::uint32_t latest = latest_server_tick;
    const int next_gate_before = get_rider_next_gate(*rider_slots[phantom_slot]);
    // The count is passed apart from the records so that a header can claim more than follows. The
    // current race number and a tick 1000 ahead mean that an accepted packet would show in
    // latest_server_tick. Each record takes 2 + 2 + 4 + 39 = 47 bytes.
    auto states = [&](std::uint32_t count, std::vector<std::pair<std::uint16_t, std::uint32_t>> records) {
        std::vector<unsigned char> p{11};
        put_u32(p, net_race_number);
        put_u32(p, latest + 1000);
        put_u32(p, 0);
        put_u32(p, count);
        for (auto [slot, tick] : records) {
            put_u16(p, slot);
            put_u16(p, 0);
            put_u32(p, tick);
            p.resize(p.size() + 39, 0x80);
        }
        return p;
    };
    // Sequence numbers run on through the test: 0 and 1 in the table, 2 for the good message, 3
    // onwards in the later cases. A refused message must therefore still use up its number.
    auto gate_times = [&](std::uint32_t seq, std::uint32_t slot, std::uint32_t gate) {
        std::vector<unsigned char> p{17};
        put_u32(p, seq);
        p.push_back(21);
        put_u32(p, net_race_number);
        put_u32(p, 1);
        put_u32(p, slot);
        put_u32(p, gate);
        put_u32(p, 100);
        return p;
    };
    struct hostile {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // Records for the phantom carry a tick 400 newer than its last, so applying one would be
    // noticed. One bad slot refuses a whole state message, good record included, unlike the gate
    // times further down.
    const std::vector<hostile> table = {
        {"a state for slot 300", states(1, {{300, phantom_tick + 400}})},
        {"a good state beside one for slot 160", states(2, {{phantom_slot, phantom_tick + 400}, {160, 1}})},
        {"a count of records the datagram does not hold", states(40, {})},
        {"a huge server tick", [&] {
             std::vector<unsigned char> p{10};
             put_u32(p, net_race_number);
             put_u32(p, 0xfffffff0u);
             put_u32(p, 0);
             return p;
         }()},
        {"a short time packet", {10, 1, 0}},
        {"gate times naming slot 200", gate_times(0, 200, 3)},
        {"gate times with a huge gate index", gate_times(1, phantom_slot, 0x7ffffff0u)},
    };
    for (const hostile& h : table) {
        // Sent while the server's own packets are held back, so only this
        // one can change what the client knows.
        peer.outgoing_copies = [](const std::vector<unsigned char>& d) { return d[0] == 11 || d[0] == 10 ? 0 : 1; };
        peer.send_raw(me(), h.bytes);
        // Steps the client directly instead of calling tick(), which would also run the race and
        // poll the server and so could change the values compared below.
        wall_clock += time_step;
        step_net_client();
        EXPECT_EQ(rider_identities[phantom_slot].last_state_tick, phantom_tick) << h.what;
        EXPECT_EQ(latest_server_tick, latest) << h.what;
        EXPECT_EQ(get_rider_next_gate(*rider_slots[phantom_slot]), next_gate_before) << h.what;
        EXPECT_EQ(net_client_state, net_racing) << h.what;
        peer.outgoing_copies = {};
    }
    // And a good gate time still lands.
    peer.send_raw(me(), gate_times(2, phantom_slot, 2));
    wall_clock += time_step;
    step_net_client();
    // The next gate is one past the gate just timed: gate 2 gives 3.
    EXPECT_EQ(get_rider_next_gate(*rider_slots[phantom_slot]), 3);
    // A bad record costs only itself: the good ones of its message land.
    // Gate index 65534 is the last the tables hold, 65535 is beyond them.
    struct gate_record {
        std::uint32_t slot, gate;
    };
    // Same layout as gate_times, but with a count that matches a list of records: 14 bytes of
    // header and 12 for each record.
    auto gate_list = [&](std::uint32_t seq, std::vector<gate_record> records) {
        std::vector<unsigned char> p{17};
        put_u32(p, seq);
        p.push_back(21);
        put_u32(p, net_race_number);
        put_u32(p, std::uint32_t(records.size()));
        for (const gate_record& r : records) {
            put_u32(p, r.slot);
            put_u32(p, r.gate);
            put_u32(p, 200);
        }
        return p;
    };
    struct gate_case {
        const char* what;
        std::vector<gate_record> records;
        int next_gate;
    };
    // The cases build on each other: the next gate goes from 3 to 4, then 5, then 65535, so their
    // order matters.
    const gate_case cases[] = {
        {"a slot outside the table beside a good record", {{200, 3}, {phantom_slot, 3}}, 4},
        {"gate index 65535 beside a good record", {{phantom_slot, 65535}, {phantom_slot, 4}}, 5},
        {"gate index 65534", {{phantom_slot, 65534}}, 65535},
    };
    std::uint32_t seq = 3;
    for (const gate_case& c : cases) {
        peer.send_raw(me(), gate_list(seq++, c.records));
        wall_clock += time_step;
        step_net_client();
        EXPECT_EQ(get_rider_next_gate(*rider_slots[phantom_slot]), c.next_gate) << c.what;
        // seq was already raised when the message was sent: the first case sends 3 and expects 4.
        // A message with a bad record still counts as received.
        EXPECT_EQ(reliable_recv_seq, seq) << c.what;
    }
}

}  // namespace
