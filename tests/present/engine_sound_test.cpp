// Engine sound profiles: the class's profile, the description file found
// beside a skin, the description lines, the sound table files and their
// failures, which leave the previous table in place.
#include "present/engine_sound.h"

#include "core/messages.h"
#include "present/sound_data.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct engine_sound : ::testing::Test {
    std::unique_ptr<rider_voice> voice = std::make_unique<rider_voice>();
    int mark = 0;
    void SetUp() override {
        sound_data_folder();
        mark = message_ring_next;
    }
    void TearDown() override { free_engine_sound_profiles(); }
    const engine_sound_profile& setup(const char* engine_class, const char* name) {
        setup_engine_voice(*voice, engine_class, name);
        return voice->profile;
    }
    // A description file under a fresh name, set up as a rider's skin would.
    const engine_sound_profile& described(const std::string& name, const std::string& text) {
        write_sound_file(name + ".braap", text);
        return setup("xyz", ("@" + name + ".png").c_str());
    }
    std::vector<std::string> messages() const { return messages_since(mark); }
};

TEST_F(engine_sound, ClassPicksTheProfile) {
    struct {
        const char* engine_class;
        float firings, high_torque;
    } cases[] = {{"50", 1.0f, 1.5f}, {"250f", 0.5f, 2.5f}, {"250", 1.0f, 3.5f}, {nullptr, 0.5f, 2.5f}, {"xyz", 1.0f, 3.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine_class ? c.engine_class : "no bike");
        // Classes without a default file keep the built-in profile as it is.
        const engine_sound_profile& p = setup(c.engine_class, nullptr);
        if (c.engine_class && std::string(c.engine_class) != "xyz") continue;
        EXPECT_EQ(p.firings_per_revolution, c.firings);
        EXPECT_EQ(p.high_torque, c.high_torque);
        EXPECT_EQ(p.minimum_rpm, 1000.0f);
    }
    // The built-in ones themselves.
    EXPECT_EQ(builtin_engine_profile(2).firings_per_revolution, 1.0f);
    EXPECT_EQ(builtin_engine_profile(2).high_torque, 1.5f);
    EXPECT_EQ(builtin_engine_profile(1).low_torque, -3.5f);
    EXPECT_STREQ(builtin_engine_profile(0).sound_table->name, "default_four_stroke");
    EXPECT_STREQ(builtin_engine_profile(1).sound_table->name, "default_two_stroke");
    EXPECT_EQ(builtin_engine_profile(2).sound_table, builtin_engine_profile(1).sound_table);
    // With the default files the firing rate stays the class's.
    EXPECT_EQ(setup("450f", nullptr).firings_per_revolution, 0.5f);
    EXPECT_EQ(setup("125", nullptr).firings_per_revolution, 1.0f);
    EXPECT_EQ(setup("50", nullptr).firings_per_revolution, 1.0f);
    EXPECT_TRUE(messages().empty());
}

TEST_F(engine_sound, BuiltInFourStrokePipe) {
    const engine_sound_profile& p = builtin_engine_profile(0);
    EXPECT_EQ(p.tap_delays[0], 32768 - 386);
    EXPECT_EQ(p.tap_delays[15], 32768 - 315);
    for (float gain : p.tap_gains) EXPECT_FLOAT_EQ(gain, -0.053125f);
    const sound_table_cell& full = p.sound_table->cells[1];
    EXPECT_EQ(full.sample_count, 1024);
    EXPECT_EQ(full.cycles, 1);
    EXPECT_EQ(full.column_value, 1.0f);
    EXPECT_FLOAT_EQ(p.sound_table->cells[0].samples[100], full.samples[100] * 0.25f);
}

TEST_F(engine_sound, PipeTapsAndTheirLimits) {
    engine_sound_profile p = builtin_engine_profile(0);
    set_engine_profile_pipe(p, 1.0f, 1.0f, 0.0f, 0, 15);
    set_engine_profile_pipe(p, 3.0f, 0.5f, -0.5f, 4, 7);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.tap_gains[i], i >= 4 && i <= 7 ? -0.125f : 0.0f) << i;
    EXPECT_EQ(p.tap_delays[4], 32768 - 231);  // 2 x 44100 x 3 / 1140.63
    // One tap: the whole length; first and last clamped into 0 .. 15.
    set_engine_profile_pipe(p, 2.0f, 0.5f, -0.5f, 20, 3);
    EXPECT_EQ(p.tap_gains[15], -0.5f);
    EXPECT_EQ(p.tap_delays[15], 32768 - 154);
    // A pipe too long for the ring, or of negative length, stays inside it.
    set_engine_profile_pipe(p, 1000.0f, 0.0f, -0.5f, 0, 0);
    EXPECT_EQ(p.tap_delays[0], 1);
    set_engine_profile_pipe(p, -3.0f, 0.0f, -0.5f, 0, 0);
    EXPECT_EQ(p.tap_delays[0], 32768);
}

TEST_F(engine_sound, DescriptionBesideTheSkinAlongItsNameChain) {
    write_sound_file("skins/red.braap", "minrpm 1234\n");
    EXPECT_EQ(setup("450f", "@skins/red-stripe-2.png").minimum_rpm, 1234.0f);
    write_sound_file("skins/red-stripe.braap", "minrpm 2345\n");
    EXPECT_EQ(setup("450f", "@skins/red-stripe-2.png").minimum_rpm, 2345.0f);
    // A dot in a folder name is not the extension.
    write_sound_file("a.b/blue.braap", "minrpm 3456\n");
    EXPECT_EQ(setup("450f", "@a.b/blue").minimum_rpm, 1000.0f);
    EXPECT_EQ(setup("450f", "@a.b/blue.png").minimum_rpm, 3456.0f);
    // Nothing found, or no "." or "-" to cut at: the class default file.
    EXPECT_EQ(setup("450f", "@skins/green-1.png").minimum_rpm, 1000.0f);
    EXPECT_EQ(setup("125", "@skins/green").minimum_rpm, 1600.0f);
    EXPECT_TRUE(messages().empty());
}

TEST_F(engine_sound, UnsafeSkinNameFallsBackToTheClassDefault) {
    write_sound_file("x.braap", "minrpm 99\n");
    EXPECT_EQ(setup("125", "@../x.png").minimum_rpm, 1600.0f);
    EXPECT_EQ(setup("125", "/etc/x.png").minimum_rpm, 1600.0f);
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(engine_sound, DescriptionLines) {
    // Only a pipe line: its defaults, all taps; minrpm and torque lines must
    // begin the line, a comment ends it.
    const engine_sound_profile& p = described("lines-a", "pipe 3\n minrpm 5\nlowtorque -9 # low\nhightorque 9\n"
                                                         "hightorque nan\nfoo 1\n");
    EXPECT_FLOAT_EQ(p.tap_gains[0], -0.053125f);
    EXPECT_EQ(p.tap_delays[0], 32768 - 231);
    EXPECT_EQ(p.minimum_rpm, 1000.0f);
    EXPECT_EQ(p.low_torque, -9.0f);
    EXPECT_EQ(p.high_torque, 9.0f);
    // Taps no pipe line names stay silent.
    const engine_sound_profile& q = described("lines-b", "pipe 3 0.5 -0.5 2 5\n");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(q.tap_gains[i], i >= 2 && i <= 5 ? -0.125f : 0.0f) << i;
    // Lists: a later line replaces; an empty one becomes the neutral value.
    const engine_sound_profile& r = described("lines-c", "bias 10 -10\n  scale 1 2 3 x 4\n");
    EXPECT_EQ(r.bias_count, 2);
    EXPECT_EQ(r.bias[1], -10.0f);
    EXPECT_EQ(r.scale_count, 3);
    const engine_sound_profile& s = described("lines-d", "bias 10 -10\nbias 5\nbiased 7\nscale\n");
    EXPECT_EQ(s.bias_count, 1);
    EXPECT_EQ(s.bias[0], 5.0f);
    EXPECT_EQ(s.scale_count, 1);
    EXPECT_EQ(s.scale[0], 1.0f);
    std::string many = "bias";
    for (int i = 0; i < 150; ++i) many += " " + std::to_string(i);
    EXPECT_EQ(described("lines-e", many + "\n").bias_count, 100);
    EXPECT_EQ(described("lines-f", "bias\n").bias_count, 1);
    EXPECT_EQ(voice->profile.bias[0], 0.0f);
    EXPECT_TRUE(messages().empty());
    add_fuzz_seed("braap", "pipe 3 0.5 -0.5 2 5\nminrpm 900\nbias 10 -10\nscale 1 1.01\n");
}

// A table of rows x columns whose cells all name sample, 2 cycles each.
std::string table_text(int rows, int columns, const std::string& sample, const std::string& remap = "") {
    std::string text = "SOUNDTABLE " + std::to_string(rows) + " " + std::to_string(columns) + "\n";
    for (int r = 0; r < rows; ++r) text += std::to_string(1000 + 2000 * r) + " ";
    text += "\n";
    for (int c = 0; c < columns; ++c) text += std::to_string(c) + " ";
    text += "\n";
    for (int i = 0; i < rows * columns; ++i) text += remap + "-1 2 " + sample + "\n";
    return text;
}

TEST_F(engine_sound, TableReadAndShared) {
    write_sound_file("t/s.raw", raw_samples(100) + "x");  // the odd byte is ignored
    write_sound_file("t/good.soundtable", table_text(2, 3, "@t/s.raw", "5 2 "));
    const std::string braap = "soundtable   @t/good.soundtable  \n";
    add_fuzz_seed("braap", table_text(2, 3, "@t/s.raw", "5 2 ") + "soundtable @fuzz.soundtable\n");
    const engine_sound_table* table = described("table-a", braap).sound_table;
    ASSERT_TRUE(table);
    EXPECT_STREQ(table->name, "@t/good.soundtable");
    ASSERT_EQ(table->rows, 2);
    ASSERT_EQ(table->columns, 3);
    const sound_table_cell& cell = table->cells[1 * 3 + 2];
    EXPECT_EQ(cell.row_value, 3000.0f);
    EXPECT_EQ(cell.column_value, 2.0f);
    EXPECT_EQ(cell.sample_count, 100);
    EXPECT_EQ(cell.cycles, 2);
    ASSERT_EQ(cell.remap_count, 2);
    EXPECT_EQ(cell.remap[0], 1u);  // reduced modulo the cycle count
    EXPECT_EQ(cell.remap[1], 0u);
    EXPECT_FLOAT_EQ(cell.samples[99], 1000.0f / 32768.0f);
    // Another rider naming it shares the copy, and its samples.
    std::unique_ptr<rider_voice> other = std::make_unique<rider_voice>();
    setup_engine_voice(*other, "xyz", "@table-a.png");
    EXPECT_EQ(other->profile.sound_table, table);
    EXPECT_EQ(loaded_sound_samples.count, 1);
    EXPECT_EQ(other->cursors[0].samples, table->cells[0].samples);
    EXPECT_EQ(other->cursors[0].weight, 0.0f);
    EXPECT_TRUE(messages().empty());
}

// The refusal of an unsafe name stands for itself in a list of lines.
const std::string refused = "<refused>";
std::vector<std::string> shown(std::vector<std::string> lines) {
    for (std::string& line : lines)
        if (line.starts_with("Refused file name \"")) line = refused;
    return lines;
}

// Each bad table shows its lines and leaves the profile on the built-in
// table: never a division by a cycle count of 0 or a read past a sample.
TEST_F(engine_sound, BadTablesKeepTheBuiltInTable) {
    write_sound_file("bad/s.raw", raw_samples(10));
    write_sound_file("bad/one.raw", "z");
    const std::string missing = sound_data_folder() + "bad/missing.raw";
    struct {
        const char* name;
        std::string table;
        std::vector<std::string> lines;  // before the table's own line
    } cases[] = {
        {"missing", "", {}},
        {"zero-cycles", "SOUNDTABLE 1 1\n1000\n0\n-1 0 @bad/s.raw\n", {"(0, 0) Bad cycle count for '@bad/s.raw'"}},
        {"negative-cycles", "SOUNDTABLE 1 1\n1000\n0\n-1 -3 @bad/s.raw\n", {"(0, 0) Bad cycle count for '@bad/s.raw'"}},
        {"more-cycles-than-samples", "SOUNDTABLE 1 1\n1000\n0\n-1 11 @bad/s.raw\n",
         {"(0, 0) Bad cycle count for '@bad/s.raw'"}},
        {"truncated-sample", "SOUNDTABLE 1 1\n1000\n0\n-1 1 @bad/one.raw\n", {"(0, 0) Error reading '@bad/one.raw'"}},
        {"unsafe-sample", "SOUNDTABLE 1 1\n1000\n0\n-1 1 @../s.raw\n",
         {refused, "(0, 0) Error reading '@../s.raw'"}},
        {"path-sample", "SOUNDTABLE 1 1\n1000\n0\n-1 1 " + missing + "\n",
         {refused, "(0, 0) Error reading '" + missing + "'"}},
        {"bad-remap", "SOUNDTABLE 1 2\n1000\n0 1\n-1 1 @bad/s.raw\n3 x", {"(0, 1) Bad remap entry"}},
        {"short", "SOUNDTABLE 2 1\n1000\n", {}},
        {"no-rows", "SOUNDTABLE 0 1\n0\n", {}},
        {"too-many-cells", "SOUNDTABLE 100000 100000\n", {}},
        {"infinite-row", "SOUNDTABLE 1 1\n1e999\n0\n-1 1 @bad/s.raw\n", {}},
        {"not-a-table", "SOUNDTABLES 1 1\n", {}},
    };
    // Row 1, column 2 naming a missing sample, the others good.
    std::string cell_12 = "SOUNDTABLE 2 3\n1000 3000\n0 0.5 1\n";
    for (int i = 0; i < 6; ++i) cell_12 += i == 5 ? "-1 1 @bad/missing.raw\n" : "-1 1 @bad/s.raw\n";
    cases[0].table = cell_12;
    cases[0].lines = {"(1, 2) Error reading '@bad/missing.raw'"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = std::string("@bad/") + c.name + ".soundtable";
        write_sound_file(table.substr(1), c.table);
        mark = message_ring_next;
        const engine_sound_profile& p = described(std::string("bad-") + c.name, "soundtable " + table + "\n");
        EXPECT_STREQ(p.sound_table->name, "default_two_stroke");
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(line == refused ? line : ring_line(line));
        expected.push_back(ring_line("Error reading '" + table + "'"));
        EXPECT_EQ(shown(messages()), expected);
        // The fuzz target reads its input as the table it names, too.
        add_fuzz_seed("braap", c.table + "\nsoundtable @fuzz.soundtable\n");
    }
    EXPECT_EQ(loaded_sound_tables, nullptr);
    // An unsafe table name is refused the same way.
    mark = message_ring_next;
    EXPECT_STREQ(described("bad-table-name", "soundtable @../x\n").sound_table->name, "default_two_stroke");
    EXPECT_EQ(shown(messages()), (std::vector<std::string>{refused, "Error reading '@../x'"}));
}

TEST_F(engine_sound, DefaultFilesReadWithoutAMessage) {
    for (const char* engine_class : engine_sound_classes) {
        SCOPED_TRACE(engine_class);
        const engine_sound_profile& p = setup(engine_class, nullptr);
        ASSERT_TRUE(p.sound_table);
        EXPECT_EQ(std::string(p.sound_table->name), std::string("@sounds/") + engine_class + ".soundtable");
        EXPECT_EQ(p.sound_table->columns, 2);
        EXPECT_GT(p.bias_count, 1);
        EXPECT_GT(p.scale_count, 1);
        EXPECT_LT(p.low_torque, 0.0f);
        EXPECT_GT(p.high_torque, 0.0f);
        float gains = 0;
        for (float g : p.tap_gains) gains += g;
        EXPECT_LT(gains, 0.0f);
        EXPECT_GT(gains, -1.0f);
    }
    EXPECT_TRUE(messages().empty());
}

}  // namespace
