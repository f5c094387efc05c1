// The model cache: one model per name, the case warning and freeing by
// generation.
#include "core/messages.h"
#include "core/model.h"
#include "game/globals.h"
#include "support/support.h"
#include "tools/zq_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const zq_vertex corner[3] = {
    {{0, 0, 0}, {0, 0, 1}, {0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {0, 1}},
};
const int corner_triangle[3] = {0, 1, 2};

// A failed assertion here ends only this helper; the test that called it goes on.
void save_corner(const std::string& path, float kind = 8.0f) {
    const zq_mesh_source mesh{kind, 1.0f, {1, 1, 1}, corner, {}, corner_triangle};
    ASSERT_EQ(save_zq_model(path.c_str(), {1, 0, "none", {&mesh, 1}}), 1);
}

struct model_cache_fixture : ::testing::Test {
    std::string dir = make_scratch_dir("model-cache");
    // Taken as the fixture is built, before the test loads anything, so messages_since(mark)
    // covers the test body from its start.
    int mark = message_ring_next;

    // The file index is built over empty folders, so it reports nothing.
    static void SetUpTestSuite() { use_scratch_search_folders("model-cache-folders"); }

    std::string saved(const std::string& file) {
        std::string path = dir + "/" + file;
        save_corner(path);
        return path;
    }
    // The cache, the generation and the debug level are global, so a model or setting left here
    // would reach the next test.
    void TearDown() override {
        purge_models(1);
        model_generation = 0;
        debug_level = 0;
    }
};

TEST_F(model_cache_fixture, OneModelPerNameAndTheFirstCaseInsensitiveMatchWins) {
    std::string upper = saved("Wheel.zq");
    std::string lower = saved("wheel.zq");
    model* first = load_model(upper.c_str());
    ASSERT_TRUE(first);
    EXPECT_EQ(load_model(upper.c_str()), first);
    EXPECT_TRUE(messages_since(mark).empty());

    // Another file that differs only in case is never read: the cached model
    // answers, with a warning.
    EXPECT_EQ(load_model(lower.c_str()), first);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Warning: case mismatch on '" + lower + "'"});

    model* other = load_model(saved("fork.zq").c_str());
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(load_model((dir + "/missing.zq").c_str()), nullptr);
    // The case variant and the missing file added no entry; the two models stand in the order they
    // were loaded.
    ASSERT_EQ(model_cache.count, 2);
    EXPECT_EQ(model_cache[0], first);
    EXPECT_EQ(model_cache[1], other);
}

TEST_F(model_cache_fixture, PurgeFreesOnlyModelsOfEarlierRaces) {
    model* before_races = load_model(saved("gate.zq").c_str());
    model_generation = 1;
    model* used_again = load_model(saved("frame.zq").c_str());
    model* dropped = load_model(saved("tree.zq").c_str());
    model_generation = 2;
    model* current = load_model(saved("rider.zq").c_str());
    // Loading a cached name again marks the model as used in the current generation: frame goes
    // from 1 to 2, while tree stays at 1.
    EXPECT_EQ(load_model((dir + "/frame.zq").c_str()), used_again);
    EXPECT_EQ(used_again->generation, 2);
    EXPECT_EQ(dropped->generation, 1);

    debug_level = 1;
    mark = message_ring_next;
    // With 0, the purge frees just tree, whose generation is 1 while the current one is 2. The
    // gate model was loaded at generation 0 and stays, although 0 is also earlier. The entries
    // left close up and keep their order.
    purge_models(0);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"deleting model " + dir + "/tree.zq"});
    ASSERT_EQ(model_cache.count, 3);
    EXPECT_EQ(model_cache[0], before_races);
    EXPECT_EQ(model_cache[1], used_again);
    EXPECT_EQ(model_cache[2], current);

    // With 1, the models of generation 0 and of the current one go too, along with the array
    // itself.
    purge_models(1);
    EXPECT_EQ(model_cache.count, 0);
    EXPECT_EQ(model_cache.capacity, 0);
    EXPECT_EQ(model_cache.data, nullptr);
    // The cache sets itself up again.
    EXPECT_TRUE(load_model((dir + "/gate.zq").c_str()));
    EXPECT_EQ(model_cache.count, 1);
}

}  // namespace
