// Gathering the default data set from its makers and writing the archive.
#include "tools/default_data.h"

#include "sim/collision_shapes.h"
#include "tools/default_shapes.h"
#include "tools/font_images.h"
#include "tools/png_encoder.h"

#include <cstdio>
#include <fstream>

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
