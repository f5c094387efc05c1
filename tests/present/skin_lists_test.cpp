// Skin lists: which data files are skins of a prefix, their data names and
// labels, and the lists of the default data.
#include "core/data_files.h"
#include "game/options.h"
#include "present/skin_lists.h"
#include "support/support.h"
#include "tools/default_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lists skins from scratch folders inside a child and compares the result as one string, which the
// child hands back as text. The helper copies a list into strings and shows a null entry as
// "<null>", since the default skin has a null name and the label "default". Names and labels run
// in parallel, so the same index in both lists means the same skin.
std::vector<std::string> texts(const dyn_array<const char*>& list) {
    std::vector<std::string> out;
    for (const char* t : list) out.push_back(t ? t : "<null>");
    return out;
}

TEST(SkinLists, SkinsOfAPrefixWithTheirLabels) {
    const std::string out = text_from_child([] {
        scratch_search_folders f = use_scratch_search_folders("skin-lists");
        // Of these ten files four are skins. The others fail by a _norm or _spec ending, the .ppm
        // type, the missing dash, the capital R or text before the prefix.
        for (const char* file : {"rider_body-alt1.png", "rider_body-alt2.png", "rider_body-alt1_norm.png",
                                 "rider_body-alt1_spec.png", "rider_body-.png", "rider_body-alt3.ppm",
                                 "bikes/rider_body-deep.png", "rider_body.png", "Rider_body-upper.png",
                                 "x-rider_body-no.png"})
            write_whole_file(f.data + file, "png");
        dyn_array<const char*> names, labels;
        list_texture_sets(names, labels, "rider_body-");
        std::string text;
        for (const std::string& t : texts(names)) text += t + ";";
        text += "|";
        for (const std::string& t : texts(labels)) text += t + ";";
        // Listing again starts over.
        list_texture_sets(names, labels, "nothing-");
        // With no match the default entry still stands in both lists: counts 1 and 1 and the label
        // "default" give "11default".
        text += "|" + std::to_string(names.count) + std::to_string(labels.count) + labels[0];
        names.release();
        labels.release();
        return text;
    });
    EXPECT_EQ(out,
              "<null>;@bikes/rider_body-deep.png;@rider_body-.png;@rider_body-alt1.png;@rider_body-alt2.png;|"
              "default;deep;;alt1;alt2;|11default");
}

TEST(SkinLists, TheDefaultDataGivesEachOptionItsSkins) {
    const std::string out = text_from_child([] {
        scratch_search_folders f = use_scratch_search_folders("skin-lists-default");
        if (!write_default_data(f.data)) return std::string("no data");
        list_rider_skins();
        std::string text;
        for (int list = 0; list < skin_list_count; ++list) {
            for (const std::string& t : texts(skin_lists[list].labels)) text += t + ",";
            text += "|";
        }
        text += std::to_string(opt_gear[0].count) + " " + opt_gear[0].strings[0];
        // Chooses the last of the four entries, index 3, which is alt3.
        opt_gear[0].current = opt_gear[0].count - 1;
        const char* chosen = chosen_skin_name(skin_riding_gear);
        text += std::string(" ") + (chosen ? chosen : "<null>");
        // 99 lies past the four entries, so the lookup must give null instead of reading beyond
        // the list.
        opt_gear[0].current = 99;
        text += chosen_skin_name(skin_riding_gear) ? " in" : " out";
        free_skin_lists();
        return text;
    });
    EXPECT_EQ(out, "default,alt1,alt2,alt3,|default,alt1,alt2,alt3,|default,|default,|4 default @rider_body-alt3.png out");
}

}  // namespace
