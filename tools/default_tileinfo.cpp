// The default "tileinfo": loose dirt (type 0, the groomed racing surface),
// hard-pack, grass, mud and sand, then the blends where two of them meet. Friction points are at contact-point speeds
// in feet per second; rolling resistance is in pounds-force at zero and full
// tyre depth; fades are per second.
#include "tools/default_tileinfo.h"

#include "tools/ground_images.h"
#include "tools/track_course.h"

#include <algorithm>
#include <array>

namespace {

// The statements of each ground kind after its texture, in kind order.
constexpr const char* ground_settings[] = {
    // Loose dirt: good grip that fades a little with speed, a brown roost.
    "friction 0.95 5\n"
    "friction 0.9 30\n"
    "friction 0.8 90\n"
    "roll_resist 6 18 5\n"
    "roll_resist 8 22 60\n"
    "roost count=12 dig=1 r=122 g=92 b=64 size=0.3 grow=3 drag=0.6 fade_a=-192\n"
    "erode_depth 1\n"
    "erode_radius 4\n"
    "erode_limit 0 1 1\n"
    "erode_limit 0.75 0.5 0.6\n"
    "erode_limit 1.5 0 0\n",
    // Hard-pack: the most grip, little drag, thin dust, shallow ruts.
    "friction 1.1 5\n"
    "friction 1.05 40\n"
    "friction 0.95 100\n"
    "roll_resist 3 9 5\n"
    "roll_resist 4 11 60\n"
    "roost count=5 dig=0.5 r=176 g=152 b=118 a=150 size=0.5 grow=6 drag=1.2 fade_a=-128\n"
    "erode_depth 0.3\n"
    "erode_inner_depth 0.04\n"
    "erode_lower 90\n"
    "erode_upper 220\n"
    "erode_limit 0 1 1\n"
    "erode_limit 0.4 0 0\n",
    // Grass: slippery, throws a few green clods, wears slowly.
    "friction 0.8 5\n"
    "friction 0.72 40\n"
    "friction 0.65 100\n"
    "roll_resist 5 14 5\n"
    "roll_resist 6 16 60\n"
    "roost count=6 dig=0.6 r=86 g=104 b=52 size=0.25 grow=2 drag=0.8 fade_a=-256\n"
    "erode_depth 0.5\n"
    "erode_inner_depth 0.08\n"
    "erode_limit 0 1 1\n"
    "erode_limit 0.5 0.2 0.2\n"
    "erode_limit 0.8 0 0\n",
    // Mud: poor grip, heavy drag, dark clods and a muddy-water splash,
    // deep ruts that start at low speed and run downhill.
    "friction 0.6 5\n"
    "friction 0.5 30\n"
    "friction 0.45 90\n"
    "roll_resist 14 45 5\n"
    "roll_resist 18 55 50\n"
    "roost count=14 dig=1.4 slip_threshold=3 r=72 g=56 b=40 size=0.35 grow=1.5 drag=0.4 vscale=0.8 fade_a=-128\n"
    "roost splash=1 count=6 dig=0.5 r=150 g=140 b=120 a=180 size=0.2 grow=5 drag=1.5 fade_a=-384\n"
    "erode_depth 1.6\n"
    "erode_inner_depth 0.25\n"
    "erode_displacement 1.5\n"
    "erode_lower 35\n"
    "erode_upper 110\n"
    "erode_off_speed 6\n"
    "erode_on_speed 10\n"
    "erode_downhill_scale 0.5\n"
    "erode_limit 0 1 1\n"
    "erode_limit 1.25 0.4 0.5\n"
    "erode_limit 2 0 0\n",
    // Sand: soft and draggy, a wide pale spray, wide ruts that slump.
    "friction 0.8 5\n"
    "friction 0.75 30\n"
    "friction 0.7 90\n"
    "roll_resist 12 40 5\n"
    "roll_resist 14 46 60\n"
    "roost count=16 dig=1.2 r=206 g=184 b=136 size=0.22 grow=3.5 drag=0.7 randomize=20 fade_a=-224\n"
    "erode_depth 1.3\n"
    "erode_displacement 3\n"
    "erode_radius 5\n"
    "erode_min_slope -0.7\n"
    "erode_max_slope 0.35\n"
    "erode_limit 0 1 1\n"
    "erode_limit 1 0.5 0.5\n"
    "erode_limit 1.8 0 0\n"
};
static_assert(std::size(ground_settings) == std::size(ground_texture_names));

// The pairs of ground that meet on the default tracks: the course's loose
// dirt and the grass beside it, sand patches in the grass, and hard-pack and
// mud on the racing surface.
constexpr int blend_pairs[][2] = {
    {tile_grass, tile_loam}, {tile_grass, tile_sand}, {tile_loam, tile_hardpack}, {tile_loam, tile_mud}};

// Which kind wins a corner shared by as many tiles of two kinds: the patch
// spreads into the ground round it, the course into the grass.
constexpr int corner_rank[] = {1, 4, 0, 3, 2};

// "dirt" of "ground/dirt.png".
std::string base_name(int kind) {
    std::string name = ground_texture_names[kind];
    name = name.substr(name.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

}  // namespace

std::vector<ground_blend> ground_blends() {
    std::vector<ground_blend> blends;
    for (const auto& pair : blend_pairs)
        for (int mask = 1; mask < 15; ++mask)
            for (int grip : {pair[0], pair[1]}) blends.push_back({pair[0], pair[1], mask, grip});
    return blends;
}

std::string ground_blend_texture_name(const ground_blend& blend) {
    std::string corners;
    for (int bit = 8; bit >= 1; bit /= 2) corners += blend.mask & bit ? '1' : '0';
    return "ground/" + base_name(blend.first) + "-" + base_name(blend.second) + "-" + corners + ".png";
}

const std::string& default_tileinfo_text() {
    static const std::string text = [] {
        std::string t;
        for (size_t kind = 0; kind < std::size(ground_settings); ++kind)
            t += std::string("texture @") + ground_texture_names[kind] + "\n" + ground_settings[kind] + "addtile\n";
        // A blend grips as the kind whose tile it replaces, so laying the
        // blends changes how the ground looks, not how it rides.
        for (const ground_blend& b : ground_blends())
            t += "texture @" + ground_blend_texture_name(b) + "\n" + ground_settings[b.grip] + "addtile\n";
        return t;
    }();
    return text;
}

std::vector<uint8_t> lay_blended_tiles(const std::vector<uint8_t>& kinds, int side) {
    // The kind of each tile corner: the one most of the tiles round it
    // have, ties to the higher rank.
    const int corners = side + 1;
    std::vector<uint8_t> corner(size_t(corners) * corners);
    for (int vz = 0; vz < corners; ++vz)
        for (int vx = 0; vx < corners; ++vx) {
            int count[std::size(ground_texture_names)] = {};
            for (int tz = std::max(vz - 1, 0); tz <= std::min(vz, side - 1); ++tz)
                for (int tx = std::max(vx - 1, 0); tx <= std::min(vx, side - 1); ++tx) ++count[kinds[size_t(tz) * side + tx]];
            int best = 0;
            for (int k = 1; k < int(std::size(count)); ++k)
                if (count[k] > count[best] || (count[k] == count[best] && corner_rank[k] > corner_rank[best])) best = k;
            corner[size_t(vz) * corners + vx] = uint8_t(best);
        }
    const std::vector<ground_blend> blends = ground_blends();
    std::vector<uint8_t> laid(kinds);
    for (int tz = 0; tz < side; ++tz)
        for (int tx = 0; tx < side; ++tx) {
            const int kind = kinds[size_t(tz) * side + tx];
            // Corners in the order of the mask bits 8, 4, 2, 1: low x low z,
            // high x low z, low x high z, high x high z.
            const std::array<int, 4> at = {corner[size_t(tz) * corners + tx], corner[size_t(tz) * corners + tx + 1],
                                           corner[size_t(tz + 1) * corners + tx],
                                           corner[size_t(tz + 1) * corners + tx + 1]};
            for (size_t b = 0; b < blends.size(); ++b) {
                const ground_blend& blend = blends[b];
                if (blend.grip != kind) continue;
                int mask = 0;
                bool fits = true;
                for (int k = 0; k < 4; ++k) {
                    fits = fits && (at[size_t(k)] == blend.first || at[size_t(k)] == blend.second);
                    if (at[size_t(k)] == blend.second) mask |= 8 >> k;
                }
                if (fits && mask == blend.mask) {
                    laid[size_t(tz) * side + tx] = uint8_t(std::size(ground_texture_names) + b);
                    break;
                }
            }
        }
    return laid;
}
