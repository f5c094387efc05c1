// The online client against the test race server on loopback, up to the
// point where the race would load: the handshake's first steps, reliable
// messages both ways through dropped and repeated datagrams, foreign
// senders, hostile packets, redirect, upload and the rider text.
#include "core/globals.h"
#include "core/messages.h"
#include "game/file_upload.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/reliable_messages.h"
#include "game/server_packets.h"
#include "sim/collision_shapes.h"
#include "sim/rider_throw.h"
#include "support/race_server_peer.h"
#include "support/support.h"
#include "track/track_directory.h"
#include "core/ripemd160.h"
#include "game/command_line.h"

#include "present/skin_lists.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The folders are made on the first call and kept for the whole run, so every later call returns
// the same home folder.
const scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("net-client");
    return f;
}
// Calling folders() while globals are initialized puts the scratch folders in place before a test
// body runs.
[[maybe_unused]] const scratch_search_folders& early = folders();

// A writable array, because the track list holds plain char pointers. The name has 10 letters,
// which the hand-built race packets below rely on when they copy track_name to track_name + 10.
char track_name[] = "hollowmere";
char* track_names[] = {track_name};

// Only line ends at the back are removed, so the tests can compare a message with its exact text.
// An empty string stays empty.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The mark is a value of message_ring_next taken earlier. Lines come back in the order they were
// shown, so tests can check order as well as presence.
std::vector<std::string> lines_since(int mark) {
    std::vector<std::string> lines;
    for (const std::string& l : messages_since(mark)) lines.push_back(trimmed(l));
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Holds one server and one client that share the global wall_clock, so no test waits for real
// time. The client's state is global too, which is why each test starts from SetUp and ends in a
// reset.
struct net_fixture : ::testing::Test {
    race_server_peer peer;
    std::string address;

    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        // The server reads the clock that tick() advances, so timeouts and resends on both sides
        // follow the same simulated time.
        peer.clock = [] { return wall_clock; };
        peer.track = track_name;
        track_dir_list = track_names;
        track_list_count = 1;
        fixed_shapes_ok = 1;
        wall_clock = 100;
        // net_server_address is a bare pointer into this string, so the string is a member and
        // must not change while the client uses it.
        address = peer.address();
        net_server_address = address.c_str();
        // Without a display no race loads: the own start is held back.
        peer.outgoing_copies = [](const std::vector<unsigned char>& d) { return d[0] == 8 ? 0 : 1; };
    }
    void TearDown() override {
        // The client is reset while the track list is still set; after that the globals no longer
        // point at this file's array.
        reset_net_client();
        track_dir_list = nullptr;
        track_list_count = 0;
    }

    // One tick of the client, then the server answers.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Time moves first, then the client steps, then the server reads and answers. A
            // server's answer is therefore seen by the client only in the next tick, which is why
            // connect() needs two.
            wall_clock += time_step;
            step_net_client();
            peer.poll();
        }
    }
    // The count is cut to whole ticks, so the time that passes can be slightly less than asked
    // for. Tests leave a margin, such as 1.1 for a step due after one second.
    void seconds(double s) { tick(int(s / time_step)); }
    // Hello out, version reply in.
    void connect() { tick(2); }

    // at() throws when no client has contacted the server yet, so call this only after a tick that
    // sent the hello.
    race_server_peer::client& first() { return peer.clients.at(0); }

    // Through the handshake to the race information, then taken as racing:
    // without a display no race loads, so the test moves the state on.
    void racing() {
        connect();
        seconds(1.1);
        // A failed ASSERT returns from this helper alone, not from the calling test, which then
        // goes on with the state unchanged.
        ASSERT_EQ(net_client_state, net_track_found);
        net_client_state = net_racing;
    }

    // A datagram from the server's own address.
    // A datagram from the server's own address; also a seed of the decoder's
    // fuzz target, prefixed with the client's state and slot.
    void from_server(const std::vector<unsigned char>& bytes) {
        peer.send_raw(first(), bytes);
        // An empty datagram is still sent, but it makes no seed.
        if (bytes.empty()) return;
        static const int states[] = {0, 3, 5, 7, 9, 11, 14, 15};
        // The seed stores the position in the list, not the state itself: state 7 is stored as 3.
        // A state that is not listed gives 8, one past the last position.
        const int state = int(std::find(std::begin(states), std::end(states), net_client_state) - std::begin(states));
        add_fuzz_seed("server_packet", std::string{char(state), char(local_rider_slot)} + std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(net_fixture, OfflineTheStepSendsNothing) {
    // A null server address is what makes the client offline; the 200 ticks give it ample chance
    // to open a socket or send.
    net_server_address = nullptr;
    tick(200);
    EXPECT_EQ(net_socket, -1);
    EXPECT_EQ(peer.datagrams_received, 0);
}

TEST_F(net_fixture, AFailedShapeTestRefusesEveryConnectionBeforeAnyPacket) {
    fixed_shapes_ok = 0;
    const int mark = message_ring_next;
    // The refusal also clears the server address, so the ten ticks do not start ten attempts.
    tick(10);
    EXPECT_TRUE(has_line(lines_since(mark), "Fixed file mismatch"));
    EXPECT_EQ(net_server_address, nullptr);
    EXPECT_EQ(net_socket, -1);
    EXPECT_EQ(peer.datagrams_received, 0);
}

TEST_F(net_fixture, HandshakeReachesTheTrackAndTheOtherRiders) {
    // Slot 3 is taken before the client arrives, so the server's list has two entries and the
    // client under test is the second, at index 1.
    peer.hold_rider(3, "sp125|||||\n42\nOther");
    const int mark = message_ring_next;
    connect();
    ASSERT_EQ(peer.clients.size(), 2u);
    EXPECT_EQ(peer.clients[1].slot, 1u);
    EXPECT_EQ(net_client_state, net_version_accepted);
    EXPECT_EQ(local_rider_slot, 1);
    seconds(1.1);
    EXPECT_EQ(net_client_state, net_taking_riders) << "race information, then the other rider";
    EXPECT_EQ(last_rider_info_slot, 3);
    EXPECT_STREQ(rider_identities[3].name, "Other");
    EXPECT_STREQ(rider_identities[3].number, "42");
    EXPECT_EQ(rider_identities[3].online_lineup, lineup_remote);
    EXPECT_STREQ(server_track_name, "hollowmere");
    const std::vector<std::string> lines = lines_since(mark);
    EXPECT_TRUE(has_line(lines, "Contacting server"));
    EXPECT_TRUE(has_line(lines, "Sending client info"));
    EXPECT_TRUE(has_line(lines, "Sending track acknowledgment"));
}

TEST_F(net_fixture, AMissingTrackLeavesTheServer) {
    peer.track = "nowhere";
    const int mark = message_ring_next;
    // This includes the connect ticks. The time has to cover the handshake, the failed track
    // lookup and the server's answer to the disconnect.
    seconds(1.2);
    const std::vector<std::string> lines = lines_since(mark);
    EXPECT_TRUE(has_line(lines, "Can't find track 'nowhere'"));
    EXPECT_TRUE(has_line(lines, "Disconnecting"));
    EXPECT_TRUE(has_line(lines, "Disconnected"));
    EXPECT_EQ(net_socket, -1) << "the disconnect is answered and the client resets";
    EXPECT_EQ(net_server_address, nullptr);
}

// As at shut-down: the server hears the rider go and the log says so.
TEST_F(net_fixture, LeavingTellsTheServerAndSaysDisconnecting) {
    connect();
    ASSERT_NE(net_socket, -1);
    // Counted after the handshake, so a higher number later can only come from what
    // disconnect_from_server() sends.
    const int before = peer.datagrams_received;
    const int mark = message_ring_next;
    disconnect_from_server();
    // The server is polled by hand because no tick follows; a tick would also step the client.
    peer.poll();
    EXPECT_TRUE(has_line(lines_since(mark), "Disconnecting"));
    EXPECT_GT(peer.datagrams_received, before);
    EXPECT_EQ(net_socket, -1);
}

TEST_F(net_fixture, ServerMessagesRunInOrderThroughLossAndRepeats) {
    connect();
    ASSERT_EQ(peer.clients.size(), 1u);
    // Message 1 is lost on its first send, message 2 arrives twice.
    int sends_of_one = 0;
    // The function returns how many copies of a datagram go out: 0 loses it, 2 repeats it. It
    // replaces the filter from SetUp altogether.
    peer.outgoing_copies = [&](const std::vector<unsigned char>& d) {
        if (d[0] != 17) return 1;
        // The sequence number follows the kind byte. Numbering starts at 0, so "zero", "one" and
        // "two" carry 0, 1 and 2.
        const std::uint32_t seq = get_u32(d, 1);
        if (seq == 1) return sends_of_one++ == 0 ? 0 : 1;
        return seq == 2 ? 2 : 1;
    };
    const int mark = message_ring_next;
    peer.send_chat(first(), "zero");
    peer.send_chat(first(), "one");
    peer.send_chat(first(), "two");
    // Picks out the three chat texts, since other messages of the client may be shown in the same
    // time.
    auto chat = [&] {
        std::vector<std::string> lines;
        for (const std::string& l : lines_since(mark))
            if (l == "zero" || l == "one" || l == "two") lines.push_back(l);
        return lines;
    };
    // In these ticks 0 arrives and runs, 1 is lost, and 2 arrives twice and is held. The half
    // second that follows lets the server resend 1, which releases 2.
    tick(2);
    EXPECT_EQ(chat(), std::vector<std::string>{"zero"}) << "two waits for one";
    seconds(0.5);
    EXPECT_EQ(chat(), (std::vector<std::string>{"zero", "one", "two"}));
    // The counter names the next message expected, so 3 means that 0, 1 and 2 have run, and the
    // second copy of 2 did not count.
    EXPECT_EQ(reliable_recv_seq, 3u);
    EXPECT_EQ(held_reliable_messages, nullptr);
    EXPECT_TRUE(first().unacked.empty()) << "every copy was acknowledged";
}

TEST_F(net_fixture, ClientMessagesArriveOnceInOrderWhenAcknowledgmentsAreLost) {
    connect();
    int acks = 0;
    // Every second acknowledgment is lost; every other one is sent twice.
    peer.outgoing_copies = [&](const std::vector<unsigned char>& d) {
        // Kind 8 is held back here again because this filter replaces the one from SetUp, which
        // did the same.
        if (d[0] == 8) return 0;
        // Acknowledgments number 0, 2, 4 go out twice and 1, 3, 5 not at all, so both loss and
        // repetition are met in one run.
        return d[0] != 18 ? 1 : (acks++ % 2 ? 0 : 2);
    };
    for (const char* text : {"a", "b", "c", "d"}) queue_chat_line(text);
    seconds(4);
    std::vector<std::string> got;
    // The first byte of each received message is its kind; the rest is the text.
    for (const auto& sub : first().received) got.emplace_back(sub.begin() + 1, sub.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d"}));
    // Four messages need four arrivals, so a fifth must be a resend. The list above still holds
    // each text once, because repeats are counted but not taken again.
    EXPECT_GT(first().reliable_copies, 4) << "lost acknowledgments made the client resend";
    EXPECT_EQ(reliable_queue, nullptr);
}

TEST_F(net_fixture, AForeignSendersDatagramsChangeNothing) {
    // Race information is withheld so that the client stays in net_version_accepted; a change of
    // state could then only come from the stranger.
    peer.outgoing_copies = [](const std::vector<unsigned char>& d) { return d[0] == 4 ? 0 : 1; };
    connect();
    ASSERT_EQ(net_client_state, net_version_accepted);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    socket_handle stranger(s);
    const std::vector<std::vector<unsigned char>> packets = {
        {15}, {16, 'b', 'y', 'e'}, {1},
    };
    const int mark = message_ring_next;
    // Sequence 0 is exactly the message the client expects next, so only the sender's address can
    // be the reason it is not run.
    std::vector<unsigned char> chat = {17, 0, 0, 0, 0, 19, 'h', 'i'};
    for (const auto& p : packets) send_datagram(s, p, first().address);
    send_datagram(s, chat, first().address);
    tick();
    EXPECT_NE(net_socket, -1);
    EXPECT_EQ(net_client_state, net_version_accepted);
    EXPECT_EQ(reliable_recv_seq, 0u);
    // Each of these texts is one that an accepted packet could have shown, so the log is checked
    // as well as the state.
    for (const std::string& l : lines_since(mark)) {
        EXPECT_NE(l, "Disconnected");
        EXPECT_NE(l, "bye");
        EXPECT_NE(l, "hi");
        EXPECT_NE(l, "Server is full");
    }
}

TEST_F(net_fixture, HostilePacketsAreDroppedBeforeTheyTouchATable) {
    // Kept in state 0: the peer's reply is withheld, the test speaks instead.
    peer.outgoing_copies = [](const std::vector<unsigned char>& d) { return d[0] == 2 ? 0 : 1; };
    // One tick sends the hello, which gives the server a client entry and with it the address
    // from_server() needs.
    tick();
    ASSERT_EQ(peer.clients.size(), 1u);
    peer.outgoing_copies = {};
    // The packet is taken by value, so each use builds on its own copy of the head bytes.
    auto u32 = [](std::vector<unsigned char> p, std::initializer_list<std::uint32_t> values) {
        for (std::uint32_t v : values) put_u32(p, v);
        return p;
    };
    struct hostile {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const std::vector<hostile> before_slot = {
        {"version reply with slot 160", u32({2}, {160, 5, 6})},
        {"version reply with a huge slot", u32({2}, {0xffffffffu, 5, 6})},
        {"short version reply", u32({2}, {1})},
        {"empty datagram", {}},
        {"reliable message without a sequence", {17, 1}},
        {"redirect with another nonce", u32({25}, {connect_nonce + 1})},
    };
    for (const hostile& h : before_slot) {
        from_server(h.bytes);
        tick();
        EXPECT_EQ(net_client_state, net_contacting) << h.what;
        EXPECT_EQ(local_rider_slot, no_slot) << h.what;
        EXPECT_NE(net_socket, -1) << h.what;
    }
    // A well-formed reply is taken right after the refused ones, which shows that they left the
    // client able to go on.
    from_server(u32({2}, {2, 77, 6}));
    tick();
    ASSERT_EQ(local_rider_slot, 2);
    ASSERT_EQ(net_client_state, net_version_accepted);
    from_server(u32({4}, {1, 0, 3}));  // race information cut inside its fields
    tick();
    EXPECT_EQ(net_client_state, net_version_accepted);
    std::vector<unsigned char> race = u32({4}, {1, 0, 0xffffffffu, 0});
    // One kind byte and four values make 17 bytes. Filling with zeros up to 37 puts the track name
    // where the decoder looks for it.
    race.resize(37);
    race.insert(race.end(), track_name, track_name + 10);
    from_server(race);
    tick();
    EXPECT_EQ(net_client_state, net_version_accepted) << "an impossible lap count";
    race = u32({4}, {1, 0, 3, 640});
    race.resize(37);
    race.insert(race.end(), track_name, track_name + 10);
    from_server(race);
    tick();
    // An ASSERT, because the packets that follow are meant for a client that already has its
    // track.
    ASSERT_EQ(net_client_state, net_track_found);
    const std::vector<hostile> after_track = {
        {"rider information for slot 160", u32({6}, {1, 160})},
        {"rider information for a huge slot", u32({6}, {1, 0x80000000u})},
        {"short rider information", u32({6}, {1})},
        {"gate times with a huge gate index", u32({17}, {0})},
    };
    for (const hostile& h : after_track) {
        std::vector<unsigned char> bytes = h.bytes;
        // The gate message has sequence 0 and is therefore run, not held. Its huge index is
        // ignored but its turn is used up, which is why the long chat below carries sequence 1.
        if (bytes[0] == 17) {
            bytes.push_back(21);
            for (std::uint32_t v : {1u, 1u, 5u, 0xfffffff0u, 9u}) put_u32(bytes, v);
        }
        from_server(bytes);
        tick();
        EXPECT_EQ(net_client_state, net_track_found) << h.what;
        EXPECT_EQ(last_rider_info_slot, no_slot) << h.what;
    }
    // A message far ahead of its turn is not kept.
    from_server(u32({17}, {5000, 0}));
    tick();
    EXPECT_EQ(held_reliable_messages, nullptr);
    // A text of 1500 bytes is read as its first 1023.
    std::vector<unsigned char> long_chat = u32({17}, {1});
    long_chat.push_back(19);
    // The whole datagram becomes 1,500 bytes: six of head and 1,494 of text.
    long_chat.resize(1500, 'x');
    const int mark = message_ring_next;
    from_server(long_chat);
    tick();
    // Sequence 0 was the gate message and 1 the long chat, so the next expected is 2: an overlong
    // text is shortened, not refused.
    EXPECT_EQ(reliable_recv_seq, 2u);
    ASSERT_FALSE(lines_since(mark).empty());
}

// The head bytes are copied as they are and each value is appended as 32 bits, so {17} with {1025}
// gives five bytes.
std::vector<unsigned char> packet_of(std::initializer_list<unsigned char> head, std::initializer_list<std::uint32_t> values) {
    std::vector<unsigned char> p(head);
    for (std::uint32_t v : values) put_u32(p, v);
    return p;
}

// Counts whole lines that are equal to the text, not lines that merely contain it.
int count_of(const std::vector<std::string>& lines, const std::string& text) {
    return int(std::count(lines.begin(), lines.end(), text));
}

TEST_F(net_fixture, RepeatedFaultLinesAreShownEachTimeAndLoggedOnce) {
    const std::string log = make_scratch_dir("net-client-log") + "/log.txt";
    // Only the new process opens this log: the one of this process was
    // settled by its first line.
    setenv("KEVO_LOGFILE", log.c_str(), 1);
    // The body runs in the child, so its results come back as printed text and through the log
    // file, not through this process's variables.
    const child_result child = run_in_new_process([&] {
        racing();
        const int mark = message_ring_next;
        // A state packet that claims two records and holds none.
        const std::vector<unsigned char> small_state = packet_of({11}, {net_race_number, 100, 0, 2});
        for (int i = 0; i < 20; ++i) {
            from_server({1});
            from_server(small_state);
        }
        tick();
        const std::vector<std::string> lines = lines_since(mark);
        std::printf("%d %d\n", count_of(lines, "Server is full"), count_of(lines, "State packet too small"));
        // Flushed by hand so that the counts reach the parent however the child ends.
        std::fflush(stdout);
    });
    unsetenv("KEVO_LOGFILE");
    ASSERT_EQ(child.exit_status, 0) << child.err;
    EXPECT_EQ(child.out, "20 20\n") << "every packet still shows its line";
    const std::string text = read_whole_file(log);
    auto logged = [&](const std::string& what) {
        int n = 0;
        // The search runs from the bracket that closes the log's prefix to the line end, so a
        // longer line containing the same words is not counted.
        for (std::size_t at = text.find("] " + what + "\n"); at != std::string::npos;
             at = text.find("] " + what + "\n", at + 1))
            n += 1;
        return n;
    };
    EXPECT_EQ(logged("Server is full"), 1) << text;
    EXPECT_EQ(logged("State packet too small"), 1) << text;
}

TEST_F(net_fixture, ARestartNoticeTheServerNeverAnswersIsGivenUp) {
    racing();
    const int mark = message_ring_next;
    // The notice names race 1000 while the server itself stays at race 1, so nothing it sends can
    // complete this restart.
    from_server(packet_of({14}, {1000}));
    tick();
    ASSERT_EQ(net_client_state, net_restarting);
    EXPECT_EQ(net_race_number, 1000u);
    seconds(9.5);
    EXPECT_EQ(net_client_state, net_restarting) << "the wait is a few seconds long";
    seconds(2);
    const std::vector<std::string> lines = lines_since(mark);
    // The client is still waiting after 9.5 seconds and has given up by 11.5, with ten requests
    // sent in between.
    EXPECT_EQ(count_of(lines, "Sending restart"), 10);
    EXPECT_TRUE(has_line(lines, "The server did not restart the race"));
    EXPECT_EQ(net_client_state, net_racing);
    // The number taken from the notice, 1000, is put back to the old one when the wait is given
    // up.
    EXPECT_EQ(net_race_number, 1u) << "the race that was running goes on";
    // And a real restart is still taken after it.
    peer.restart();
    seconds(1.5);
    EXPECT_EQ(net_client_state, net_track_found);
    EXPECT_EQ(net_race_number, 2u);
}

TEST_F(net_fixture, WhileRestartingTheServersNextRaceIsTakenWhateverTheNoticeNamed) {
    struct restart_case {
        const char* what;
        bool notice;  // the server's own restart notice, else only its race information
    };
    for (const restart_case c : {restart_case{"the server's notice", true}, restart_case{"race information", false}}) {
        // Each case starts from a fresh connection. The address is set again after the reset, and
        // the server goes back to race 1 because the case before left it at 2.
        reset_net_client();
        net_server_address = address.c_str();
        peer.clients.clear();
        peer.race_number = 1;
        racing();
        // The notice names 1000 but the race that comes is 2, so a client that waited for the
        // named number would never leave net_restarting.
        from_server(packet_of({14}, {1000}));
        tick();
        ASSERT_EQ(net_client_state, net_restarting) << c.what;
        if (c.notice) {
            peer.restart();
        } else {
            peer.race_number = 2;
            std::vector<unsigned char> race = packet_of({4}, {2, 0, 3, 640});
            // The name starts at byte 37, as in the other hand-built race packets.
            race.resize(37);
            race.insert(race.end(), track_name, track_name + 10);
            from_server(race);
        }
        seconds(1.5);
        EXPECT_EQ(net_client_state, net_track_found) << c.what;
        EXPECT_EQ(net_race_number, 2u) << c.what;
    }
}

TEST_F(net_fixture, AMessageIsAcknowledgedOnlyWhenItIsKept) {
    connect();
    ASSERT_EQ(reliable_recv_seq, 0u);
    // With 0 expected next, 1024 is the furthest message still kept. Acknowledging 1025 without
    // keeping it would stop the server from resending it, and the message would be lost.
    std::vector<unsigned char> far = packet_of({17}, {1025});
    far.push_back(19);
    from_server(far);
    std::vector<unsigned char> edge = packet_of({17}, {1024});
    edge.push_back(19);
    from_server(edge);
    tick();
    EXPECT_EQ(first().acks, std::vector<std::uint32_t>{1024}) << "1,025 ahead is neither kept nor acknowledged";
    ASSERT_NE(held_reliable_messages, nullptr);
    // It is held and not run, since the messages from 0 to 1023 have not come.
    EXPECT_EQ(held_reliable_messages->sequence, 1024u);
    EXPECT_EQ(held_reliable_messages->next, nullptr);
}

TEST(ServerTextCommands, AKnockoutNumberAloneSetsEveryDelay) {
    struct knockout_case {
        const char* text;
        std::vector<int> delays;  // the first ones; the last is repeated to 16
    };
    // Values are limited to the range 0 to 460800: 999999 becomes 460800 and -5 becomes 0. With
    // "10 20" the first delay is 10 and the other fifteen are 20.
    const knockout_case cases[] = {
        {"knockout 999999", {460800}},
        {"knockout 460800", {460800}},
        {"knockout -5", {0}},
        {"knockout 10 20", {10, 20}},
    };
    // The delays are global, so they are saved here and put back after the last case for the tests
    // that follow.
    const std::vector<int> before(std::begin(crash_delays), std::end(crash_delays));
    for (const knockout_case& c : cases) {
        // None of the cases expects 77, so an entry the command failed to write shows up in the
        // comparison.
        std::fill(std::begin(crash_delays), std::end(crash_delays), 77);
        std::vector<unsigned char> message = packet_of({17}, {0});
        message.push_back(24);
        message.insert(message.end(), c.text, c.text + std::strlen(c.text));
        // The message is run directly, without a connection; its sequence number is there only to
        // fill the head.
        run_server_message(message);
        std::vector<int> expected = c.delays;
        // Extends the expected list to 16 entries by repeating its last value.
        expected.resize(16, c.delays.back());
        EXPECT_EQ(std::vector<int>(std::begin(crash_delays), std::end(crash_delays)), expected) << c.text;
    }
    std::copy(before.begin(), before.end(), std::begin(crash_delays));
}

TEST_F(net_fixture, ARedirectWithTheRightNonceConnectsThereNextTick) {
    // The version reply is withheld to keep the client in its first state, where it still looks
    // for a redirect.
    peer.outgoing_copies = [](const std::vector<unsigned char>& d) { return d[0] == 2 ? 0 : 1; };
    tick();
    race_server_peer second;
    ASSERT_TRUE(second.ok());
    second.clock = [] { return wall_clock; };
    std::vector<unsigned char> p{25};
    put_u32(p, connect_nonce);
    const std::string there = second.address();
    p.insert(p.end(), there.begin(), there.end());
    from_server(p);
    // This tick only closes the old socket and takes the new address; the hello to the new server
    // leaves in the next one.
    tick();
    EXPECT_EQ(net_socket, -1);
    ASSERT_NE(net_server_address, nullptr);
    EXPECT_EQ(std::string(net_server_address), there);
    tick();
    // tick() polls only the fixture's own server, so the second one is polled here.
    second.poll();
    EXPECT_EQ(second.clients.size(), 1u);
    EXPECT_EQ(net_client_state, net_contacting);
}

TEST_F(net_fixture, ThePasswordIsProvenNotSent) {
    peer.password = "secret";
    server_password = "secret";
    const int mark = message_ring_next;
    seconds(1.2);
    // The handshake may have gone past net_track_found by now, so a later state is accepted too.
    EXPECT_GE(net_client_state, net_track_found) << "the proof matched";
    reset_net_client();
    peer.clients.clear();
    net_server_address = address.c_str();
    server_password = "wrong";
    seconds(1.2);
    // TearDown does not clear the password, so it is cleared here before the next test.
    server_password = nullptr;
    const std::vector<std::string> lines = lines_since(mark);
    EXPECT_TRUE(has_line(lines, "Wrong password")) << "the server's text, then the client leaves";
    EXPECT_EQ(net_socket, -1);
    // The mark was taken before the first attempt, so this covers the messages of both the right
    // and the wrong password.
    for (const std::string& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

TEST_F(net_fixture, AnUploadGoesInPartsOf256AfterTheServerAgrees) {
    std::filesystem::create_directories(folders().home + "outgoing");
    // 600 bytes split into 256, 256 and 88, so both full parts and a short last one are sent.
    std::string bytes(600, 'q');
    bytes[0] = 0;  // raw bytes, a zero among them
    write_whole_file(folders().home + "outgoing/part.bin", bytes);
    connect();
    const int mark = message_ring_next;
    send_file_command("sendfile part.bin");
    EXPECT_TRUE(has_line(lines_since(mark), "Sending file"));
    seconds(2);
    std::vector<std::string> got;
    for (const auto& sub : first().received) got.emplace_back(sub.begin() + 1, sub.end());
    // An ASSERT, because the checks below index the list: one request, three parts and the closing
    // name.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "sendfile");
    EXPECT_EQ(got[1], "sendpart -" + bytes.substr(0, 256));
    EXPECT_EQ(got[2], "sendpart -" + bytes.substr(256, 256));
    EXPECT_EQ(got[3], "sendpart -" + bytes.substr(512));
    // The name goes last, after all the parts, since the parts themselves do not say which file
    // they belong to.
    EXPECT_EQ(got[4], "namefile part.bin");
    EXPECT_EQ(upload_file, nullptr);
    std::filesystem::remove_all(folders().home + "outgoing");
}

TEST(RiderText, LongFormWhenItFitsShortFormElse) {
    ASSERT_EQ(set_choice_by_name(opt_bike, "sp125"), 1);
    set_text_field(opt_number, "7");
    set_text_field(opt_name, "Ann");
    char text[64];
    format_rider_info(text, sizeof text);
    EXPECT_STREQ(text, "sp125||||\n7\nAnn");
    // bike 5 + number 1 + name 3 + 6 separators: 15 bytes fit in 16.
    format_rider_info(text, 16);
    EXPECT_STREQ(text, "sp125||||\n7\nAnn");
    // The 15 characters of the long form leave no room here for the closing zero, so the skin
    // fields go and the 11 characters of the short form are written.
    format_rider_info(text, 15);
    EXPECT_STREQ(text, "sp125\n7\nAnn");
}

// The chosen skins go in the order riding gear, bike graphics, wheel
// graphics, helmet; a default skin goes empty.
TEST(RiderText, TheChosenSkinsAreSent) {
    ASSERT_EQ(set_choice_by_name(opt_bike, "sp125"), 1);
    set_text_field(opt_number, "7");
    set_text_field(opt_name, "Ann");
    // Entry 0 is null and stands for the default skin, so the choices set below count from 1 for
    // real names.
    const char* const gear[] = {nullptr, "@rider_body-alt1.png"};
    const char* const helmet[] = {nullptr, "@rider_head-alt1.png", "@rider_head-alt2.png"};
    for (const char* name : gear) skin_lists[skin_riding_gear].names.append(name);
    for (const char* name : helmet) skin_lists[skin_helmet].names.append(name);
    opt_gear[0].current = 1;
    opt_gear[1].current = 2;
    char text[128];
    format_rider_info(text, sizeof text);
    // The two empty fields between the bars are bike graphics and wheel graphics, which keep their
    // defaults.
    EXPECT_STREQ(text, "sp125|@rider_body-alt1.png|||@rider_head-alt2.png\n7\nAnn");
    // Choices and lists are global; both are put back so that later tests see only defaults.
    opt_gear[0].current = opt_gear[1].current = 0;
    for (skin_list& list : skin_lists) list.names.release();
}

TEST(RiderText, ParsingKeepsOnlyTheGamesOwnNamesAndThreeDigits) {
    rider_identities[5] = rider_identity{};
    // Four skin fields, then number and name. An unlisted skin becomes null while an empty field
    // becomes an empty string, so the two can be told apart. The line after the name is ignored.
    parse_rider_info(5, "lx125|@../../etc/passwd.png|||\n1234\nBo\nextra");
    const rider_identity& id = rider_identities[5];
    EXPECT_STREQ(id.bike, "lx125");
    EXPECT_EQ(id.riding_gear, nullptr) << "a path is no listed skin";
    EXPECT_STREQ(id.bike_graphics, "");
    EXPECT_STREQ(id.helmet, "") << "an empty last field is an empty helmet";
    EXPECT_STREQ(id.number, "123");
    EXPECT_STREQ(id.name, "Bo");
    // This text has no line ends, so it reaches only the bike field. The reference id still points
    // at the same table entry and shows the result.
    parse_rider_info(5, "/bin/sh");
    EXPECT_EQ(id.bike, nullptr) << "not a bike of the table";
    EXPECT_STREQ(id.name, "Bo") << "fields the text does not reach keep their values";
    parse_rider_info(200, "sp125\n1\nX");  // outside the table: nothing
}

TEST(ServerPackets, TheRiderStateAndHelloAreLaidOutByteForByte) {
    unsigned char hello[21];
    ASSERT_EQ(build_hello(hello, 1, 0x01020304), 21);
    // Numbers are stored lowest byte first, so 0x01020304 appears as 4, 3, 2, 1 at bytes 13 to 16.
    const unsigned char want[21] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 29, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(hello, hello + 21), std::vector<unsigned char>(want, want + 21));
    unsigned char state[39];
    // Every byte is different, so a shifted or repeated copy would show. The 39 bytes run from 100
    // to 138 and fill packet bytes 21 to 59.
    for (int i = 0; i < 39; ++i) state[i] = static_cast<unsigned char>(i + 100);
    unsigned char packet[rider_state_packet_bytes];
    build_rider_state(packet, 4, 0x11223344, 9, 1000, 996, std::span<const unsigned char, 39>(state, 39));
    EXPECT_EQ(packet[0], 11);
    EXPECT_EQ(read_u32(packet + 1), 4u);
    EXPECT_EQ(read_u32(packet + 5), 0x11223344u);
    EXPECT_EQ(read_u32(packet + 13), 1000u);
    EXPECT_EQ(read_u32(packet + 17), 996u);
    EXPECT_EQ(packet[21], 100);
    EXPECT_EQ(packet[59], 138);
}

TEST(ServerPackets, RiderStatesCountOnlyTheRecordsTheDatagramHolds) {
    std::vector<unsigned char> p{11};
    for (std::uint32_t v : {1u, 500u, 0u, 3u}) put_u32(p, v);
    // The head takes 17 bytes and a record 47. Two records and 20 bytes of a third follow, so
    // three are claimed but (131 - 17) / 47 gives two whole ones.
    p.resize(17 + 47 * 2 + 20);
    server_packet out;
    ASSERT_EQ(decode_server_packet(p, out), packet_ok);
    EXPECT_EQ(out.record_count, 3u);
    EXPECT_EQ(out.whole_records, 2u);
    // The two leading bytes have the same form as in from_server(): position 5 in its list of
    // states, and slot 1.
    add_fuzz_seed("server_packet", std::string("\x05\x01") + std::string(p.begin(), p.end()));
    // One byte less than the head, so the packet is refused before records are counted.
    p.resize(16);
    EXPECT_EQ(decode_server_packet(p, out), packet_too_short);
    const std::vector<unsigned char> unknown{99, 1, 2};
    EXPECT_EQ(decode_server_packet(unknown, out), packet_unknown_kind);
}

TEST(ServerPackets, ThePasswordProofIsTheDigestsFirstFourBytesReversed) {
    // RIPEMD-160 of "abc" followed by the id 0 (four zero bytes).
    const std::uint32_t proof = password_proof("abc", 0);
    unsigned char bytes[4];
    write_u32(bytes, proof);
    ripemd160_state d;
    init_ripemd160(d);
    const unsigned char message[7] = {'a', 'b', 'c', 0, 0, 0, 0};
    update_ripemd160(d, message);
    finish_ripemd160(d);
    // write_u32 puts the lowest byte first, so digest byte 3 must be the lowest byte of the proof
    // and digest byte 0 the highest.
    EXPECT_EQ(bytes[0], d.digest[3]);
    EXPECT_EQ(bytes[3], d.digest[0]);
}

TEST(FileUpload, NamesWithPathsOrBlanksAreRefused) {
    const int mark = message_ring_next;
    send_file_command("sendfile ../x");
    send_file_command("sendfile a b");
    // One name fails on its slash and the other on its blank. Comparing the whole list also shows
    // that nothing else was said, such as "Sending file".
    EXPECT_EQ(lines_since(mark), std::vector<std::string>(2, "Filename may only contain alphanumeric characters, '_' or '.'"));
    EXPECT_EQ(upload_file, nullptr);
}

}  // namespace
