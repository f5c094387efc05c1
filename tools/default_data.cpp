// Gathering the default data set from its makers and writing the archive.
#include "tools/default_data.h"

#include "core/data_files.h"
#include "sim/bike_info.h"
#include "sim/collision_shapes.h"
#include "tools/bike_models.h"
#include "tools/bike_skins.h"
#include "tools/default_series.h"
#include "tools/default_shapes.h"
#include "tools/default_tracks.h"
#include "tools/engine_sounds.h"
#include "tools/font_images.h"
#include "tools/hud_images.h"
#include "tools/learned_lines.h"
#include "tools/png_encoder.h"

#include <algorithm>
#include <cmath>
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
    auto pack = [&](const std::string& text) -> const std::string& {
        auto found = packed.find(text);
        return found != packed.end() ? found->second : packed.emplace(text, gzip_bytes(text)).first->second;
    };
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
            } else if (const std::string text = default_model_text(file); !text.empty()) {
                bytes = pack(text);
            }
            if (bytes.empty()) {
                std::fprintf(stderr, "Can't make %s\n", name);
                return false;
            }
            members.push_back({skin ? file : file + ".gz", std::move(bytes)});
            if (skin) continue;
            // The model's detail levels beside it, packed the same way.
            for (const model_level& level : default_model_levels(file)) members.push_back({level.name + ".gz", pack(level.text)});
        }
    }
    for (const std::string& file : alternative_rider_skin_names()) members.push_back({file, default_skin_png(file)});
    return true;
}

// The flying dirt's picture: a light clod, so the roost colours tint it,
// lumpy at its edge and fading out there, speckled inside.
std::string roost_png() {
    constexpr int size = 32;
    std::vector<unsigned char> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            const double angle = std::atan2(dy, dx), r = std::sqrt(dx * dx + dy * dy);
            const double edge = 0.36 + 0.05 * std::sin(5 * angle) + 0.03 * std::cos(3 * angle + 1);
            const double alpha = std::clamp((edge - r) / 0.08, 0.0, 1.0);
            const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
            const int light = 200 + int(hash % 56u) - int(r * 80);
            unsigned char* p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = p[1] = p[2] = static_cast<unsigned char>(std::clamp(light, 0, 255));
            p[3] = static_cast<unsigned char>(std::lround(alpha * 255));
        }
    return encode_png(size, size, 4, rgba);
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
    members.push_back({"roost.png", roost_png()});
    for (const char* name : fixed_shape_files) members.push_back({name + 1, default_shape_text(name + 1)});
    if (!add_bike_files(members)) return {};
    if (!add_default_tracks(members)) return {};
    members.push_back({default_series_member, default_series_text()});
    if (!add_default_learned_lines(members)) return {};
    if (!add_hud_images(members)) return {};
    add_engine_sounds(members);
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
    // Riding the learned lines used the file layer: what it indexed then
    // predates this folder's data.
    release_file_index();
    return true;
}
