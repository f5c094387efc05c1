// Part loading by skin without a display: the names of a skin's variants,
// which model a skin gets and what is said when it is missing, and the
// material maps staying off without shader programs.
#include "core/memory.h"
#include "core/messages.h"
#include "core/model.h"
#include "game/globals.h"
#include "sim/bike_parts.h"
#include "support/support.h"
#include "tools/zq_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const scratch_search_folders folders = use_scratch_search_folders("bike-parts");

std::string variant(const char* base, const char* skin, const char* suffix) {
    char* path = make_skin_variant_path(base, skin, suffix);
    std::string text = path ? path : "<null>";
    free_memory(path);
    return text;
}

TEST(SkinVariantPath, TakesTheSkinsFirstDashSegment) {
    struct {
        const char* base;
        const char* skin;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {"@vr125_frame.zq", "@vr125-flames-red.png", ".zq", "@vr125_frame-flames.zq"},
        // A skin without two dashes in its file part has no variants.
        {"@vr125_frame.zq", "@vr125.png", ".zq", "<null>"},
        {"@vr125_frame.zq", "@vr125-flames.png", ".zq", "<null>"},
        {"@vr125_frame.zq", "@my-own-skins/vr125.png", ".zq", "<null>"},
        // Folders: the segment comes from the skin's file part, the cut from the base's.
        {"@vr125_frame.zq", "@skins/vr125-flames-red.png", ".zq", "@vr125_frame-flames.zq"},
        {"@parts/vr125_frame-old-one.zq", "@a-b-c/vr125-flames-red.png", ".zq", "@parts/vr125_frame-flames.zq"},
        {"@my-parts/frame.zq", "@x-y-z.png", ".zq", "@my-parts/frame-y.zq"},
        // Without a dash the base is cut at its last dot, which must be in the file part.
        {"@frame", "@x-y-z.png", ".zq", "<null>"},
        {"@v1.2/frame", "@x-y-z.png", ".zq", "<null>"},
        // The material maps' prefixes.
        {"@vr125-flames-red.png", "@vr125-flames-red.png", ".foo", "@vr125-flames.foo"},
        {"@vr125.png", "@vr125-flames-red.png", ".foo", "@vr125-flames.foo"},
    };
    for (const auto& c : cases) EXPECT_EQ(variant(c.base, c.skin, c.suffix), c.expected) << c.base << " with " << c.skin;
}

// One triangle is enough for a model to load.
void write_model(const std::string& name) {
    const zq_vertex corners[3] = {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}};
    const int triangle[3] = {0, 1, 2};
    const zq_mesh_source mesh{32.0f, 1.0f, {1, 1, 1}, corners, {}, triangle};
    const std::string path = folders.data + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(save_zq_model(path.c_str(), {1, 0, "none", {&mesh, 1}}), 1);
}

struct model_for_skin : ::testing::Test {
    static void SetUpTestSuite() {
        write_model("kit_frame.zq");
        write_model("kit_frame-stripes.zq");
        write_model("skins/kit_frame-flames.zq");
    }
    int mark = message_ring_next;

    std::string loaded(const char* model_name, const char* skin, int warn) {
        model* m = load_model_for_skin(model_name, skin, warn);
        return m ? get_model_name(*m) : "<null>";
    }
};

TEST_F(model_for_skin, FindsThePlainModelTheVariantOrTheOneBesideTheSkin) {
    struct {
        const char* skin;
        const char* expected;
    } cases[] = {
        {nullptr, "@kit_frame.zq"},
        {"@kit.png", "@kit_frame.zq"},
        {"@kit-stripes-blue.png", "@kit_frame-stripes.zq"},
        {"@skins/kit-flames-red.png", "@skins/kit_frame-flames.zq"},
    };
    for (const auto& c : cases) EXPECT_EQ(loaded("@kit_frame.zq", c.skin, 1), c.expected) << (c.skin ? c.skin : "no skin");
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
}

TEST_F(model_for_skin, AMissingVariantIsNamedAndNeverReplacedByThePlainModel) {
    EXPECT_EQ(loaded("@kit_frame.zq", "@kit-dots-green.png", 1), "<null>");
    EXPECT_EQ(loaded("@kit_frame.zq", "@skins/kit-dots-green.png", 1), "<null>");
    EXPECT_EQ(loaded("@kit_missing.zq", "@kit.png", 1), "<null>");
    EXPECT_EQ(messages_since(mark), (std::vector<std::string>{
                                        "Warning: Can't load @kit_frame-dots.zq",
                                        "Warning: Can't load @kit_frame-dots.zq or @skins/kit_frame-dots.zq",
                                        "Warning: Can't load @kit_missing.zq",
                                    }));
}

TEST_F(model_for_skin, WithoutWarningsAMissingModelIsQuiet) {
    EXPECT_EQ(loaded("@kit_frame.zq", "@skins/kit-dots-green.png", 0), "<null>");
    EXPECT_EQ(loaded("@kit_missing.zq", nullptr, 0), "<null>");
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
}

TEST(MaterialMaps, StayOffWithoutShaderPrograms) {
    write_whole_file(folders.data + "kit-flames-red_norm.png", "not read");
    write_whole_file(folders.data + "kit-flames-red_spec.png", "not read");
    shaders_active = 0;
    unsigned int normal_map = 7, specular_map = 7;
    find_material_maps(normal_map, specular_map, "@kit-flames-red.png", "@kit.png");
    EXPECT_EQ(normal_map, 0u);
    EXPECT_EQ(specular_map, 0u);
}

}  // namespace
