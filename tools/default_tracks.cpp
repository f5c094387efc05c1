// The default tracks' files: heights, tiles, shading baked from the track's
// light with the game's own shading, the lighting, and the map picture.
#include "tools/default_tracks.h"

#include "tools/default_tileinfo.h"
#include "tools/ground_images.h"
#include "tools/png_encoder.h"
#include "tools/track_course.h"
#include "tools/track_objects.h"
#include "track/terrain.h"
#include "track/terrain_shading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

// Turns the track designs into named archive members, together with the textures, object files and
// skies that go with them. add_default_tracks encodes the ground textures first, because the
// blended ones are mixed from those same pixels, then lays out each design as a course and passes
// it to track_members. There the heights are reduced to 16-bit samples once, and the terrain
// header, the height picture and the baked shading all work from that one set of samples and its
// low and high bounds.
const default_track default_tracks[2] = {
    {"hollowmere", "Hollowmere", &hollowmere_design},
    {"redcut", "Redcut Quarry", &quarry_design},
};

namespace {

// The light the shading is baked with, as the lighting text below gives it.
constexpr float sun_vector[3] = {0.5f, 0.75f, 0.433f};
constexpr float sun_color[3] = {1.0f, 0.96f, 0.86f};
constexpr float ambient[3] = {0.5f, 0.52f, 0.56f};

std::string terrain_header(const course& c, float low, float high) {
    char line[128];
    // The text keeps six decimals, so a reader gets low and high rounded to that precision.
    std::snprintf(line, sizeof line, "%d %f %f %f\n", c.design.grid_order, double(c.design.spacing), double(low),
                  double(high));
    return line;
}

// Heights as the terrain saver stores them: 0..65535 over the range.
std::vector<unsigned short> height_samples(const course& c, float low, float high) {
    std::vector<unsigned short> samples(c.heights.size());
    // A flat course has high equal to low; the zero scale then makes every sample 0 instead of
    // dividing by zero.
    const long double scale = high > low ? 1.0L / ((long double)high - low) : 0.0L;
    // The cast truncates, so adding 0.5 rounds to the nearest step: with low 0 and high 8, a
    // height of 2 gives 16383.75 + 0.5 and is stored as 16384. The highest point comes to about
    // 65535.5 and still fits as 65535.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned short>(((long double)c.heights[i] - low) * scale * 65535 + 0.5L);
    return samples;
}

// The shading bytes at half intensity, from the heights as the game reads
// them back (so the light matches the quantised field).
std::vector<unsigned char> shading_bytes(const course& c, const std::vector<unsigned short>& samples, float low,
                                         float high) {
    const int n = c.field_size;
    std::vector<float> heights(samples.size());
    // Reverses height_samples: with low 0 and high 8, sample 16384 comes back as about 2.00003,
    // not 2.
    for (size_t i = 0; i < samples.size(); ++i)
        heights[i] = float(low + (long double)samples[i] * ((long double)high - low) * (1.0L / 65535));
    std::vector<unsigned char> shadows(samples.size(), 0);
    terrain ground;
    // The vectors own these buffers and ground only borrows them, so both vectors must outlive the
    // shading loop.
    ground.heights = heights.data();
    ground.shadows = shadows.data();
    ground.grid_size = n;
    ground.spacing = c.design.spacing;
    terrain_light light{};
    std::copy(std::begin(sun_vector), std::end(sun_vector), light.sun_vector);
    // The written sun vector is only nearly unit length (its squares sum to about 0.99999), so it
    // is normalised here.
    const float length = std::sqrt(sun_vector[0] * sun_vector[0] + sun_vector[1] * sun_vector[1] + sun_vector[2] * sun_vector[2]);
    for (float& v : light.sun_vector) v /= length;
    std::copy(std::begin(sun_color), std::end(sun_color), light.sun_color);
    std::copy(std::begin(ambient), std::end(ambient), light.ambient);
    std::vector<unsigned char> rgb(samples.size() * 3);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            shade_terrain_sample(ground, light, x, z, std::span<unsigned char, 3>(&rgb[(size_t(z) * n + x) * 3], 3));
    // Drops the borrowed pointers before ground goes out of scope, leaving the vectors as sole
    // owners of the memory.
    ground.heights = nullptr;
    ground.shadows = nullptr;
    return rgb;
}

// The course from above for the heads-up map: the racing surface light with
// a dark rim, the rest clear.
std::string map_png(const course& c) {
    constexpr int size = 256;
    // A row of field_size samples has one gap fewer than it has samples.
    const float extent = c.design.spacing * float(c.field_size - 1);
    const float half = c.design.width / 2;
    std::vector<unsigned char> rgba(size_t(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Samples at pixel centres: with an extent of 1024, pixel 0 looks at 2.0 and pixel 255
            // at 1022.0.
            const float wx = (x + 0.5f) * extent / size, wz = (y + 0.5f) * extent / size;
            // The search reaches 4 units past the edge of the racing surface, and that margin
            // becomes the rim.
            const course_place at = locate_on_course(c, wx, wz, half + 4);
            // Skipped pixels keep the zeros they were filled with, so they stay fully transparent.
            if (!at.near) continue;
            unsigned char* p = &rgba[(size_t(y) * size + x) * 4];
            // The offset is signed, so both sides need the absolute value: with a width of 30, -17
            // is rim and 12 is surface.
            const bool rim = std::fabs(at.across) > half;
            const unsigned char shade = rim ? 40 : 235;
            p[0] = p[1] = p[2] = shade;
            p[3] = rim ? 180 : 255;
        }
    }
    return encode_png(size, size, 4, rgba);
}

}  // namespace

// The first three entries repeat sun_vector, sun_color and ambient above. Change both places
// together, or the baked shading will no longer match the light the game is told to use.
const char* default_lighting_text() {
    return "sun_vector [ 0.5 0.75 0.433 ]\n"
           "sun_color [ 1.0 0.96 0.86 ]\n"
           "ambient [ 0.5 0.52 0.56 ]\n"
           "global_ambient [ 0.2 0.2 0.22 ]\n"
           "fog [ 0.78 0.84 0.9 ] 0.0004\n"
           "dynamic_lighting 1\n"
           "near_plane 0.5\n"
           "far_plane 4000\n";
}

std::vector<data_member> track_members(const default_track& track, const course& c) {
    // The course must hold at least one height, since both iterators are dereferenced straight
    // away.
    const auto [low_it, high_it] = std::minmax_element(c.heights.begin(), c.heights.end());
    const float low = *low_it, high = *high_it;
    const std::vector<unsigned short> samples = height_samples(c, low, high);
    const int n = c.field_size;
    const std::string folder = std::string(track.folder) + "/";
    std::string shading = "P6\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
    const std::vector<unsigned char> rgb = shading_bytes(c, samples, low, high);
    // Appended with an explicit length because the pixel data may contain zero bytes.
    shading.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    std::vector<data_member> members;
    members.push_back({folder + "desc", std::string(track.display_name) + "\n"});
    members.push_back({folder + "terrain.hf", terrain_header(c, low, high)});
    members.push_back({folder + "terrain.png", encode_png_gray16(n, n, samples)});
    members.push_back({folder + "shadingx2.ppm.gz", gzip_bytes(shading)});
    // The size passed is half the number of sample gaps, so a field of 257 samples gives 128.
    const std::vector<uint8_t> tiles = lay_blended_tiles(c.tile_map, (n - 1) / 2);
    members.push_back({folder + "tilemap.gz", gzip_bytes(std::string(tiles.begin(), tiles.end()))});
    members.push_back({folder + "tileinfo", default_tileinfo_text()});
    members.push_back({folder + "lighting", default_lighting_text()});
    members.push_back({folder + "map.png", map_png(c)});
    members.push_back({folder + "timing_gates", timing_gates_text(c)});
    members.push_back({folder + "statues", statues_text(c)});
    members.push_back({folder + "billboards", billboards_text(c)});
    members.push_back({folder + "flaggers", flaggers_text(c)});
    members.push_back({folder + "cameras", cameras_text(c)});
    return members;
}

// Members are appended as they are made, so after a false return the list still holds everything
// added before the failure. An empty track file counts as a failure too, not just a course that
// cannot be laid out.
bool add_default_tracks(std::vector<data_member>& members) {
    // Indexed by ground type when blending; it is complete before the threads start, and they only
    // read it.
    std::vector<std::vector<unsigned char>> grounds;
    for (int type = 0; type < int(std::size(ground_texture_names)); ++type) {
        grounds.push_back(ground_texture_pixels(type));
        members.push_back({ground_texture_names[type], encode_png(ground_texture_size, ground_texture_size, 3, grounds.back())});
    }
    // Each blend's picture once, though two tile types (one gripping as
    // each ground) name it; compressing them is most of the data step's
    // work, so they are made side by side.
    std::vector<ground_blend> pictures;
    for (const ground_blend& b : ground_blends())
        if (b.grip == b.first) pictures.push_back(b);
    // Sized up front so that each thread writes to its own slots without locking and the vector
    // never reallocates under them.
    std::vector<std::string> encoded(pictures.size());
    {
        // hardware_concurrency may return 0 when the count is unknown; the clamp still gives one
        // worker.
        const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                // Workers stride through the list, so with 4 of them worker 1 takes 1, 5, 9 and so
                // on, and no index is handled twice.
                for (size_t i = w; i < pictures.size(); i += workers) {
                    const ground_blend& b = pictures[i];
                    encoded[i] = encode_png(ground_texture_size, ground_texture_size, 3,
                                            blended_texture_pixels(grounds[size_t(b.first)], grounds[size_t(b.second)], b.mask));
                }
            });
        // All threads must be joined before encoded is read, and before the vector destroys them,
        // since destroying a joinable thread ends the program.
        for (std::thread& t : threads) t.join();
    }
    // Added in list order, so the archive's order does not depend on which thread finished first.
    for (size_t i = 0; i < pictures.size(); ++i) members.push_back({ground_blend_texture_name(pictures[i]), std::move(encoded[i])});
    for (data_member& m : track_object_members()) members.push_back(std::move(m));
    for (const sky_image& sky : default_sky_images()) members.push_back({std::string(sky.name) + ".gz", gzip_bytes(sky.bytes)});
    for (const default_track& track : default_tracks) {
        course c;
        if (!build_course(track.design(), c)) {
            std::fprintf(stderr, "Can't lay out the track %s\n", track.folder);
            return false;
        }
        for (data_member& m : track_members(track, c)) {
            if (m.bytes.empty()) {
                std::fprintf(stderr, "Can't make %s\n", m.name.c_str());
                return false;
            }
            members.push_back(std::move(m));
        }
    }
    return true;
}
