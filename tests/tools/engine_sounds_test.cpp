// The default engine sounds: a description file per class naming its
// table, whose every cell holds whole firing periods at its row's engine
// speed, made the same on every run.
#include "tools/engine_sounds.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

TEST(EngineSounds, EveryCellHoldsWholeFiringPeriodsAtItsRow) {
    std::vector<data_member> members, again;
    add_engine_sounds(members);
    add_engine_sounds(again);
    ASSERT_EQ(members.size(), again.size());
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].bytes, again[i].bytes) << members[i].name;
        // Indexed by name for the lookups below. A name that is absent yields an empty string,
        // which fails the checks on descriptions, tables and samples.
        files[members[i].name] = members[i].bytes;
    }
    for (const char* engine_class : engine_sound_classes) {
        SCOPED_TRACE(engine_class);
        const std::string description = files["default" + std::string(engine_class) + ".braap"];
        const std::string table_name = "sounds/" + std::string(engine_class) + ".soundtable";
        EXPECT_NE(description.find("soundtable @" + table_name + "\n"), std::string::npos);
        std::istringstream table(files[table_name]);
        std::string word;
        int rows = 0, columns = 0;
        // The table is read strictly in order: header word, row and column counts, one engine
        // speed per row, the two loads, then the cells row by row.
        table >> word >> rows >> columns;
        ASSERT_EQ(word, "SOUNDTABLE");
        ASSERT_GT(rows, 3);
        ASSERT_EQ(columns, 2);
        std::vector<double> rpm(static_cast<size_t>(rows));
        for (double& r : rpm) table >> r;
        double load[2];
        table >> load[0] >> load[1];
        EXPECT_EQ(load[0], 0);
        EXPECT_EQ(load[1], 1);
        // Classes ending in f fire once in two turns of the engine, the others once a turn.
        const double firings = std::string(engine_class).ends_with("f") ? 0.5 : 1.0;
        for (int row = 0; row < rows; ++row) {
            // Speeds must rise strictly, the first from above 0.
            EXPECT_GT(rpm[static_cast<size_t>(row)], row ? rpm[static_cast<size_t>(row) - 1] : 0);
            for (int column = 0; column < columns; ++column) {
                int end = 0, cycles = 0;
                std::string sample;
                table >> end >> cycles >> sample;
                ASSERT_EQ(end, -1);
                ASSERT_EQ(sample[0], '@');
                const std::string& bytes = files[sample.substr(1)];
                // At 6000 rpm and 0.5 firings a turn, a period is 44100 * 60 / 3000 = 882 samples.
                const double period = 44100.0 * 60.0 / (rpm[static_cast<size_t>(row)] * firings);
                // Two bytes make a sample, so 17640 bytes holding 10 cycles give 882 a cycle. Half
                // a sample of deviation per period is accepted.
                EXPECT_NEAR(static_cast<double>(bytes.size()) / 2 / cycles, period, 0.5) << sample;
                EXPECT_EQ(bytes.size() % 2, 0u);
            }
        }
    }
}

}  // namespace
