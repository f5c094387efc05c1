// Gathering the default data set from its makers and writing the archive.
#include "tools/default_data.h"

#include "sim/bike_info.h"
#include "sim/collision_shapes.h"
#include "tools/bike_models.h"
#include "tools/bike_skins.h"
#include "tools/default_shapes.h"
#include "tools/default_tracks.h"
#include "tools/font_images.h"
#include "tools/hud_images.h"
#include "tools/png_encoder.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

namespace {

bool add_font(std::vector<data_member>& members, const char* name, const font_image& image) {
    std::string png = encode_png(image.width, image.height, 4, image.rgba);
    if (png.empty()) {
        std::fprintf(stderr, "Can't make the font image %s\n", name);
        return false;
    }
    members.push_back({name, std::move(png)});
    return true;
}

// ---- Bike models and skins ----
// Every model and skin the bike definitions name, each once, in the order
// the definitions name them (their shapes are the fixed set above).
bool add_bike_files(std::vector<data_member>& members) {
    std::set<std::string> made;
    std::map<std::string, std::string> packed;  // many prefixes share a model's text
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        const bike_part_files& p = info->parts;
        for (const char* name : {p.frame_model, p.bike_skin, p.fork_upper_model, p.fork_lower_model, p.swingarm_model,
                                 p.front_wheel_model, p.rear_wheel_model, p.wheels_skin, p.rider_head_model, p.rider_head_skin,
                                 p.rider_body_model, p.rider_body_fp_model, p.rider_body_skin, p.side_plates_model,
                                 p.front_plate_model, p.rider_plate_model}) {
            std::string file = name + 1;
            if (!made.insert(file).second) continue;
            // Models are stored packed: the member "x.zq.gz" serves "@x.zq".
            const bool skin = file.ends_with(".png");
            std::string bytes;
            if (skin) {
                bytes = default_skin_png(file);
            } else {
                std::string text = default_model_text(file);
                auto found = packed.find(text);
                bytes = found != packed.end() ? found->second : packed.emplace(text, gzip_bytes(text)).first->second;
            }
            if (bytes.empty()) {
                std::fprintf(stderr, "Can't make %s\n", name);
                return false;
            }
            members.push_back({skin ? file : file + ".gz", std::move(bytes)});
        }
    }
    return true;
}

}  // namespace

std::vector<data_member> default_data_members() {
    std::vector<data_member> members;
    if (!add_font(members, "font.png", make_main_font_image()) ||
        !add_font(members, "numbers.png", make_numbers_font_image(false)) ||
        !add_font(members, "numbers-condensed.png", make_numbers_font_image(true)))
        return {};
    // The plain white texture that stands in for a linked texture that fails.
    const std::vector<unsigned char> white(8 * 8 * 3, 255);
    members.push_back({"colors/white.png", encode_png(8, 8, 3, white)});
    for (const char* name : fixed_shape_files) members.push_back({name + 1, default_shape_text(name + 1)});
    if (!add_bike_files(members)) return {};
    if (!add_default_tracks(members)) return {};
    if (!add_hud_images(members)) return {};
    return members;
}

bool write_default_data(const std::string& folder) {
    std::vector<data_member> members = default_data_members();
    if (members.empty()) return false;
    std::string path = folder + "/zzzz.wqa";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string archive = make_wqa_archive(members);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "Can't write %s\n", path.c_str());
        return false;
    }
    return true;
}
