// Detail levels: the lower-detail files found beside a data name when its
// model is first loaded. The file index is built once per process, so the
// files are written in one child and loaded in another, both forked before
// this process touches the file layer.
#include "core/model.h"
#include "support/support.h"
#include "tools/zq_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void save_corner(const std::string& path, float kind) {
    const zq_vertex corner[3] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {0, 1}},
    };
    const int triangle[3] = {0, 1, 2};
    const zq_mesh_source mesh{kind, 1.0f, {1, 1, 1}, corner, {}, triangle};
    if (save_zq_model(path.c_str(), {1, 0, "none", {&mesh, 1}}) != 1) std::exit(2);
}

TEST(ModelDetail, LevelsComeFromDataFilesInDistanceOrder) {
    std::string dir = make_scratch_dir("model-detail");
    std::string data = dir + "/data";
    child_result written = run_in_child([&] {
        use_scratch_search_folders("model-detail-writer");
        save_corner(data + "/bikes/frame.zq", 0);
        save_corner(data + "/bikes/frame_lod3.zq", 3);
        save_corner(data + "/bikes/frame_lod1.zq", 1);
        save_corner(data + "/bikes/frame_lod1x.zq", 5);       // listed later, same distance: goes first
        save_corner(data + "/bikes/frame_lod.zq", 99);        // no number
        save_corner(data + "/bikes/framework_lod2.zq", 99);   // another stem
        save_corner(data + "/bikes/Frame_lod4.zq", 99);       // the stem is matched with its case
    });
    ASSERT_EQ(written.exit_status, 0);
    write_whole_file(data + "/bikes/frame_lod2.zq", "not a model\n");  // skipped

    child_result r = run_in_child([&] {
        setenv("BV_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/home").c_str(), 1);
        setenv("KEVO_LOGFILE", (dir + "/log.txt").c_str(), 1);
        model* head = load_model("@bikes/frame.zq");
        if (!head) std::exit(3);
        std::printf("%g\n", head->detail_distance);
        for (model* level = head->next_detail; level; level = level->next_detail)
            std::printf("%g %g %s\n", level->detail_distance, level->kind, get_model_name(*level));
        // A path has no detail levels.
        model* by_path = load_model((data + "/bikes/frame.zq").c_str());
        std::printf("%d\n", by_path && by_path != head && !by_path->next_detail);
        purge_models(1);
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\n"
              "2 5 @bikes/frame_lod1x.zq\n"
              "2 1 @bikes/frame_lod1.zq\n"
              "8 3 @bikes/frame_lod3.zq\n"
              "1\n");
}

}  // namespace
