// Loading, freeing and saving the terrain files of a track folder.
#include "track/terrain_files.h"

#include "core/data_files.h"
#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/loading_messages.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/ripemd160.h"
#include "core/scanner.h"
#include "core/textures.h"
#include "kevo/kevo.h"
#include "track/decals.h"
#include "track/globals.h"
#include "track/ground_lowdetail.h"
#include "track/ground_textures.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/terrain_shading.h"
#include "track/tile_types.h"
#include "track/track_folder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>


namespace {

// Turns a track folder's ground files into a filled terrain record, releases what that record
// owns, and writes the edited ground back to the folder. Loading starts with the height field,
// because its header sets the grid size against which the later images are checked and the later
// arrays are sized. The render method is chosen next, since it decides which textures and normal
// maps are built. A failure among the required files empties the record again through
// free_terrain. Saving measures the height range afresh, writes the files one after another
// through a shared track_file_save and commits them together at the end.
constexpr const char* heights_text = "Loading heights";

std::size_t samples_of(const terrain& ground) {
    return static_cast<std::size_t>(ground.grid_size) * static_cast<std::size_t>(ground.grid_size);
}

// Counts tiles, not samples: for n = 3 the map is 8 x 8 = 64 tiles, while the height field has 17
// x 17 samples.
std::size_t tiles_of(const terrain& ground) {
    std::size_t side = std::size_t{1} << ground.grid_order;
    return side * side;
}

// Maps 0..65535 linearly onto min..max. With min -10 and max 10, v = 32768 gives about 0.00015,
// just above the middle. The arithmetic stays in long double until the final rounding to float;
// save_terrain applies the inverse.
float sample_height(std::uint16_t v, float min, float max) {
    long double range = static_cast<long double>(max) - min;
    return static_cast<float>(min + v * range * (1.0L / 65535.0L));
}

// Takes the pointer by reference so that the record's own field becomes null, not a copy of it.
void free_and_null(auto*& pointer) {
    free_memory(pointer);
    pointer = nullptr;
}

void delete_texture(unsigned int id) { glDeleteTextures(1, &id); }

// Zero ids may be among those passed: glDeleteTextures ignores them, so a table that was only
// partly filled can be handed over whole.
void delete_textures(const unsigned int* ids, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) delete_texture(ids[k]);
}

// Fails the load: the record is emptied and 0 returned.
int fail(terrain& ground, const char* message) {
    // The message is null when the step that failed has already reported the reason itself.
    if (message) print_message(message);
    free_terrain(ground);
    return 0;
}

// Heights from the inline samples or "terrain.png" (clamped to its last row
// and column), fed to the digest as they are taken.
void read_heights(terrain& ground, file_stream* stream, const terrain_header& header, const char* folder,
                  ripemd160_state& digest) {
    int n = ground.grid_size;
    // Each sample enters the digest low byte first, whatever the byte order of the machine, so
    // equal samples give the same digest whether they came inline or from the image.
    auto take = [&](std::size_t k, std::uint16_t v) {
        unsigned char bytes[2] = {static_cast<unsigned char>(v & 255), static_cast<unsigned char>(v >> 8)};
        update_ripemd160(digest, bytes);
        ground.heights[k] = sample_height(v, header.min, header.max);
    };
    // The samples are read into a temporary array first and converted afterwards, so the
    // conversion and the digest are shared with the image path.
    if (header.inline_samples) {
        auto* samples = static_cast<unsigned short*>(allocate_or_die(samples_of(ground) * sizeof(unsigned short)));
        read_inline_height_samples(stream, samples, n);
        for (std::size_t k = 0; k < samples_of(ground); ++k) take(k, samples[k]);
        free_memory(samples);
        return;
    }
    owned_text path = join_track_path(folder, "terrain.png");
    std::uint16_t* pixels = nullptr;
    int w = 0, h = 0;
    // An unreadable image does not fail the load: the ground becomes flat at the header's minimum,
    // and nothing is added to the digest.
    if (!read_png_gray16(path.get(), pixels, w, h) || w <= 0 || h <= 0) {
        std::fill_n(ground.heights, samples_of(ground), header.min);
        return;
    }
    show_loading_progress(heights_text);
    // The image need not match the field. With a 16 x 16 image and N = 17, column 16 repeats
    // column 15 and row 16 repeats row 15; pixels beyond N are ignored.
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            take(static_cast<std::size_t>(z) * n + x,
                 pixels[static_cast<std::size_t>(std::min(z, h - 1)) * w + std::min(x, w - 1)]);
    free_memory(pixels);
}

// Steps 1 to 8: the height field, its reference copy and a complete error
// pass. False after the messages of a bad or missing "terrain.hf".
bool load_height_field(terrain& ground, const char* folder) {
    file_handle stream(open_track_file(folder, "terrain.hf", "rb", 1));
    if (!stream) return false;
    terrain_header header;
    if (!read_terrain_header(stream.get(), header)) {
        print_message("Error reading heights");
        return false;
    }
    int n = header.order;
    ground.grid_order = n;
    // For n = 3 this gives 17 samples a side, which leaves 2 << 3 = 16 intervals between them, so
    // size is 16 * spacing.
    ground.grid_size = 2 * (1 << n) + 1;
    ground.spacing = header.spacing;
    ground.double_spacing = 2.0f * header.spacing;
    ground.size = header.spacing * static_cast<float>(2 << n);
    ground.detail_scale = terrain_detail_scale;
    ground.max_height = header.max;
    ground.min_height = header.min;
    // The heights start a generation ahead of the errors, so the two differ until the error pass
    // has dealt with the new field. A brush stroke moves height_generation on in the same way.
    ground.height_generation = 1;
    ground.lod_generation = 0;
    ground.lod_pass_max_error = 0.0f;
    ground.lod_level = n;
    ground.lod_x = ground.lod_z = ground.lod_phase = ground.lod_row = 0;

    // The whole quadtree is counted, root to leaves: for n = 3, (4 << 6) / 3 = 85 = 1 + 4 + 16 +
    // 64. The split bits and both error arrays share this count.
    std::size_t nodes = static_cast<std::size_t>(terrain_node_count(n));
    ground.lod_split_bits = static_cast<unsigned char*>(allocate_or_die(bitmap_bytes(nodes)));
    std::memset(ground.lod_split_bits, 0, bitmap_bytes(nodes));
    // One block holds both fields, so reference_heights points into its second half and must not
    // be freed separately.
    ground.heights = static_cast<float*>(allocate_or_die(2 * samples_of(ground) * sizeof(float)));
    ground.reference_heights = ground.heights + samples_of(ground);
    show_loading_progress(heights_text);
    ripemd160_state digest;
    init_ripemd160(digest);
    read_heights(ground, stream.get(), header, folder, digest);
    finish_ripemd160(digest);
    if (debug_level == 2) {
        // Forty hexadecimal digits for the 160-bit digest, plus the terminator.
        char hex[41];
        format_digest_hex(digest.digest, hex);
        kevo_log("%s\n", hex);
    }
    // The copy is taken before anything can edit the heights, which keeps the reference equal to
    // the ground as loaded.
    std::memcpy(ground.reference_heights, ground.heights, samples_of(ground) * sizeof(float));
    ground.lod_errors = static_cast<float*>(allocate_or_die(nodes * sizeof(float)));
    ground.lod_errors_next = static_cast<float*>(allocate_or_die(nodes * sizeof(float)));
    std::fill_n(ground.lod_errors, nodes, 0.0f);
    std::fill_n(ground.lod_errors_next, nodes, 0.0f);
    show_loading_progress(heights_text);
    // The budget of INT_MAX stands in place of the small share that update_terrain allows per
    // frame. The heights, the split bits and both zeroed error arrays have to exist by now, since
    // the pass works on them.
    update_terrain_lod_errors(ground, INT_MAX);
    show_loading_done(heights_text);
    stream.reset();
    show_loading_done("Loading terrain");
    return true;
}

// Decides how ground textures are produced and how large they are. Method 3 needs the extension,
// its entry point and a non-zero framebuffer id; if one is lacking the choice drops to method 1,
// not to 2. Values other than 2 and 3 also end as method 1.
void choose_render_method(terrain& ground, int wanted) {
    unsigned int id = 0;
    if (wanted == 3 && has_framebuffer_object && gl_ext_functions.glGenFramebuffersEXT)
        gl_ext_functions.glGenFramebuffersEXT(1, &id);
    if (wanted == 3 && id != 0) {
        ground.render_method = 3;
        ground.framebuffer = id;
        ground.texture_size = terrain_texture_size;
        print_message("Terrain texture rendering with framebuffer objects");
        return;
    }
    ground.render_method = wanted == 2 ? 2 : 1;
    // Methods 1 and 2 cap the texture side at 256; method 3 takes terrain_texture_size as it is.
    ground.texture_size = std::min(terrain_texture_size, 256);
    print_message(wanted == 2 ? "Terrain texture rendering with CopyTexSubImage"
                              : "Terrain texture rendering with TexSubImage");
}

// Step 11: "shadingx2.ppm" as stored, or "shading.ppm" halved.
bool load_shading(terrain& ground, const char* folder) {
    show_loading_step("Loading shading");
    bool halve = false;
    file_handle stream(open_track_file(folder, "shadingx2.ppm", "rb", 0));
    if (!stream) {
        // Only a missing "shadingx2.ppm" leads to the older file. One that opens but cannot be
        // read, or has the wrong size, fails the load.
        stream.reset(open_track_file(folder, "shading.ppm", "rb", 1));
        if (!stream) return false;
        halve = true;
    }
    int w = 0, h = 0;
    if (!read_image_rgb(stream.get(), ground.shading, w, h)) {
        print_message("Error reading shading");
        return false;
    }
    stream.reset();
    // The shading is indexed with the field's own row-major index, so one RGB triple per height
    // sample is required. The image already belongs to the record here, and free_terrain releases
    // it after a failure.
    if (w != ground.grid_size || h != ground.grid_size) {
        print_messagef("Bad shading dimensions (%dx%d)", w, h);
        return false;
    }
    // The record keeps shading at half intensity, so a full-intensity 201 becomes 100. The lost
    // low bit is why the halved form is preferred when it exists.
    if (halve)
        for (std::size_t k = 0; k < 3 * samples_of(ground); ++k) ground.shading[k] >>= 1;
    show_loading_done("Loading shading");
    return true;
}

// Step 12: "shadows.pgm" inverted, or no shadows.
bool load_shadows(terrain& ground, const char* folder) {
    show_loading_step("Loading shadows");
    file_handle stream(open_track_file(folder, "shadows.pgm", "rb", 0));
    if (!stream) {
        ground.shadows = static_cast<unsigned char*>(allocate_or_die(samples_of(ground)));
        // Zero means lit, so a track without the file has no shadowed samples.
        std::memset(ground.shadows, 0, samples_of(ground));
    } else {
        int w = 0, h = 0;
        if (!read_pgm(stream.get(), ground.shadows, w, h)) {
            print_message("Error reading shadows");
            return false;
        }
        stream.reset();
        if (w != ground.grid_size || h != ground.grid_size) {
            kevo_log("Bad shadow dimensions (%dx%d)\n", w, h);
            return false;
        }
        // The file stores light and the record stores shadow: 255 in the file becomes 0, and 0
        // becomes 255.
        for (std::size_t k = 0; k < samples_of(ground); ++k) ground.shadows[k] = 255 - ground.shadows[k];
    }
    show_loading_done("Loading shadows");
    return true;
}

// Steps 13 and 14: "tileinfo", or the older "texturelist".
bool load_tile_types(terrain& ground, const char* folder) {
    if (debug_level) kevo_log("%lu bytes texture memory used before ground tiles loaded\n", static_cast<unsigned long>(texture_memory));
    show_loading_step("Loading tileinfo");
    // The choice depends on whether "tileinfo" opens, not on whether it parses: a broken one fails
    // the load without trying "texturelist".
    if (file_handle stream(open_track_file(folder, "tileinfo", "rb", 0)); stream) {
        if (!read_tileinfo(ground, stream.get())) {
            print_message("Error reading tileinfo");
            return false;
        }
    } else {
        file_handle list(open_track_file(folder, "texturelist", "rb", 1));
        if (!list) return false;
        read_texturelist(ground, list.get());
    }
    show_loading_done("Loading tileinfo");
    if (debug_level) kevo_log("%lu bytes texture memory used after ground tiles loaded\n", static_cast<unsigned long>(texture_memory));
    return true;
}

// Step 15: bytes beyond a short file are tile type 0; types beyond the last
// known one become the last.
bool load_tile_map(terrain& ground, const char* folder) {
    show_loading_step("Loading tilemap");
    file_handle stream(open_track_file(folder, "tilemap", "rb", 1));
    if (!stream) return false;
    std::size_t tiles = tiles_of(ground);
    ground.tile_map = static_cast<unsigned char*>(allocate_or_die(tiles));
    // Cleared before reading, because a short file leaves the tail of the array untouched.
    std::memset(ground.tile_map, 0, tiles);
    read_file_bytes(stream.get(), std::span(ground.tile_map, tiles));
    // Needs tile_count, so the tile types must be loaded first. With 5 types the last is 4 and a
    // byte of 9 becomes 4; with no types the lower bound of 0 turns every tile into type 0 instead
    // of comparing against -1.
    int last = std::max(ground.tile_count - 1, 0);
    for (std::size_t k = 0; k < tiles; ++k)
        if (ground.tile_map[k] > last) ground.tile_map[k] = static_cast<unsigned char>(last);
    show_loading_done("Loading tilemap");
    return true;
}

// Encodes one three-byte normal per height sample. The heights must be complete, since the normals
// come from them. The dirty bits start clear because every sample has just been computed;
// set_terrain_height flags samples for renewal later.
void build_normal_map(terrain& ground) {
    std::size_t samples = samples_of(ground);
    ground.normal_light_map = static_cast<unsigned char*>(allocate_or_die(3 * samples));
    ground.normal_dirty_bits = static_cast<unsigned char*>(allocate_or_die(bitmap_bytes(samples)));
    std::memset(ground.normal_dirty_bits, 0, bitmap_bytes(samples));
    int n = ground.grid_size;
    for (int z = 0; z < n; ++z) {
        show_loading_progress("Creating terrain normals");
        for (int x = 0; x < n; ++x) {
            unsigned char* bytes = ground.normal_light_map + 3 * (static_cast<std::size_t>(z) * n + x);
            encode_terrain_normal_sample(ground, x, z, std::span<unsigned char, 3>(bytes, 3));
        }
    }
    show_loading_done("Creating terrain normals");
}

// Covers the field with regions x regions coarse textures, composing each in memory and uploading
// it without mipmaps. The shading, shadows, tile map and heights have been loaded by the time
// load_terrain calls this.
void build_low_detail_textures(terrain& ground) {
    int n = ground.grid_order, regions = low_detail_regions_per_side(n);
    ground.low_detail_per_side = regions;
    std::size_t count = static_cast<std::size_t>(regions) * regions;
    // At least one element is requested, so a count of 0 does not turn into an allocation of zero
    // bytes.
    ground.low_detail_textures = static_cast<unsigned int*>(allocate_or_die(std::max<std::size_t>(count, 1) * sizeof(unsigned int)));
    // The reciprocal of the side of the texture in the last region, whose first sample is
    // low_detail_region_samples * (regions - 1).
    ground.low_detail_scale = 1.0f / static_cast<float>(low_detail_texture_side(n, low_detail_region_samples * (regions - 1)));
    ground.low_detail_dirty_bits = static_cast<unsigned char*>(allocate_or_die(std::max<std::size_t>(bitmap_bytes(count), 1)));
    if (debug_level)
        kevo_log("%dx%d low detail textures needed for %dx%d field\n", regions, regions, ground.grid_size, ground.grid_size);
    for (int r = 0; r < regions; ++r)
        for (int c = 0; c < regions; ++c) {
            show_loading_progress("Creating low detail textures");
            // Region (c, r) begins at these samples, but its texture is composed from
            // low_detail_margin samples earlier on both axes. Width and height are asked for
            // separately because the side depends on where the region starts.
            int x0 = low_detail_region_samples * c, z0 = low_detail_region_samples * r;
            int w = low_detail_texture_side(n, x0), h = low_detail_texture_side(n, z0);
            compose_low_detail_region(ground, ground.scratch_image, x0 - low_detail_margin, z0 - low_detail_margin, w, h);
            // The upload must happen before the next turn of the loop, which composes into the
            // same scratch_image.
            ground.low_detail_textures[r * regions + c] = make_texture_no_mipmaps(ground.scratch_image, w, h, 3);
        }
    show_loading_done("Creating low detail textures");
    // Cleared only after every region is built, when no texture is waiting for an update.
    std::memset(ground.low_detail_dirty_bits, 0, std::max<std::size_t>(bitmap_bytes(count), 1));
    ground.low_detail_cursor = 0;
}

// A companion texture: the name's extension replaced by the first suffix
// that loads.
unsigned int load_companion_texture(const char* name, const char* png, const char* ppm) {
    // The last dot marks the extension: "line.png" leads to "line_tnorm.png" and then
    // "line_tnorm.ppm". A name without a dot has no companion and gives 0.
    const char* dot = std::strrchr(name, '.');
    if (!dot) return 0;
    unsigned int id = 0;
    for (const char* replacement : {png, ppm}) {
        char* companion = replace_suffix(name, dot, replacement);
        if (companion) id = load_texture(companion);
        free_memory(companion);
        if (id) break;
    }
    return id;
}

// Step 20: one decal per line until a line does not scan.
void load_decals(terrain& ground, file_stream* stream) {
    // The lists and all grid cells are initialised before the first line is read, even if no decal
    // follows. free_terrain releases them as a group and looks only at decals.data to decide.
    ground.decals.init();
    ground.decal_query_a.init();
    ground.decal_query_b.init();
    for (auto& row : ground.decal_grid)
        for (auto& cell : row) cell.init();
    char name[1024];
    for (;;) {
        show_loading_progress("Loading decals");
        float x = 0, z = 0, angle = 0, size = 0, aspect = 0;
        // A line such as "[120.5 80] 1.57 4 0.5 line.png" gives x 120.5, z 80, angle 1.57, size 4
        // and aspect 0.5, so the decal is 4 long and 2 wide. The width of 1023 leaves room for the
        // terminator in name. Fewer than six values, at the end of the file or in a malformed
        // line, ends the list.
        if (scan_file(stream, "[ %f %f ] %f %f %f %1023s ", &x, &z, &angle, &size, &aspect, name) < 6) break;
        decal d{};
        char data_name[file_texture_name_bytes];
        // A name that cannot be converted costs only its own line; reading goes on with the next.
        if (!data_name_from_file(name, data_name)) continue;
        // Method 1 works from pixels in memory and the other methods from a texture id, so exactly
        // one of the two is requested.
        if (ground.render_method == 1)
            load_image(data_name, d.pixels, d.width, d.height);
        else
            d.texture = load_texture(data_name);
        if (ground.shaders_on) {
            d.normal_texture = load_companion_texture(data_name, "_tnorm.png", "_tnorm.ppm");
            d.specular_texture = load_companion_texture(data_name, "_tspec.png", "_tspec.ppm");
        }
        set_decal_placement(d, x, z, angle, size, aspect);
        // Without an image the decal is dropped before it gets an index. The rest keep the order
        // of the file, which is also the drawing order.
        if (!d.texture && !d.pixels) continue;
        ground.decals.append(d);
    }
    show_loading_done("Loading decals");
    for (auto& row : ground.decal_grid)
        for (auto& cell : row) cell.count = 0;
    // The grid refers to decals by index, so it is filled once the list is complete.
    for (int k = 0; k < ground.decals.count; ++k) insert_decal_into_grid(ground, k);
}

// Above 0, and neither so small that it is not a normal number (its
// reciprocal, which turns positions into cells, would not be finite) nor so
// large that the field's extent is not finite.
bool usable_spacing(float spacing, int order) {
    // A non-number fails the first comparison. A spacing of 1e38 with order 3 fails the last,
    // since 16 * 1e38 exceeds the float range. The order must already be within limits, because it
    // is used as a shift count.
    return spacing > 0.0f && std::isnormal(spacing) && std::isfinite(1.0f / spacing) &&
           std::isfinite(spacing * static_cast<float>(2 << order));
}

// True when every byte was written.
bool write_shading(file_stream* stream, const terrain& ground, bool doubled) {
    bool good = print_to_file(stream, "P6\n%d %d\n255\n", ground.grid_size, ground.grid_size) > 0;
    std::size_t bytes = 3 * samples_of(ground);
    if (!doubled)
        return static_cast<std::size_t>(write_file_bytes(stream, std::span<const unsigned char>(ground.shading, bytes))) == bytes && good;
    // Holds one RGB row of up to 4097 samples, the side of a field of order 11. Raising
    // terrain_max_grid_order beyond that needs a larger buffer.
    unsigned char row[3 * 4097];
    std::size_t stride = 3 * static_cast<std::size_t>(ground.grid_size);
    for (std::size_t start = 0; start < bytes; start += stride) {
        // Doubling saturates: 100 becomes 200, and 130 becomes 255. It goes through the row buffer
        // so that the record keeps its half-intensity values.
        for (std::size_t k = 0; k < stride; ++k) row[k] = static_cast<unsigned char>(std::min(ground.shading[start + k] * 2, 255));
        // The write stands before "&& good", so later rows are still attempted after a failure and
        // one short row makes the result false.
        good = static_cast<std::size_t>(write_file_bytes(stream, std::span<const unsigned char>(row, stride))) == stride && good;
    }
    return good;
}

}  // namespace

// Reads "order spacing min max" and then a single character that tells where the samples are. The
// header is assigned only after all four values pass, so a rejected file leaves it unchanged.
bool read_terrain_header(file_stream* stream, terrain_header& header) {
    int order = 0;
    float spacing = 0, min = 0, max = 0;
    // The order of the tests matters: the range of order is checked before usable_spacing shifts
    // by it.
    if (scan_file(stream, "%d %f %f %f ", &order, &spacing, &min, &max) < 4 || order < 0 ||
        order > terrain_max_grid_order || !usable_spacing(spacing, order) || !std::isfinite(min) || !std::isfinite(max)) {
        print_message("Bad height field parameters");
        return false;
    }
    header.order = order;
    header.spacing = spacing;
    header.min = min;
    header.max = max;
    // A ':' is consumed here, which leaves the stream at the first sample byte. Anything else
    // means that the heights are in "terrain.png".
    header.inline_samples = read_file_char(stream) == ':';
    return true;
}

// Fills n * n samples row by row, two bytes each with the low byte first: 0x34 followed by 0x12
// gives 0x1234 = 4660. The caller provides room for all of them.
void read_inline_height_samples(file_stream* stream, unsigned short* samples, int n) {
    std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    for (std::size_t k = 0; k < count; ++k) {
        auto low = static_cast<unsigned char>(read_file_char(stream));
        auto high = static_cast<unsigned char>(read_file_char(stream));
        samples[k] = static_cast<unsigned short>(low | high << 8);
    }
}

// Returns 1 with a filled record, or 0 with an emptied one. The record is reset without freeing,
// so a track loaded earlier must go through free_terrain first or its memory and textures are
// lost.
int load_terrain(terrain& ground, const char* folder, int wanted_method) {
    reset_terrain_record(ground);
    show_loading_step("Loading terrain");
    if (!load_height_field(ground, folder)) return fail(ground, nullptr);
    choose_render_method(ground, wanted_method);
    // Depends on the method just chosen and must be settled before the normal map, the ground
    // textures and the decals, which all consult it. Method 1 runs without shaders.
    ground.shaders_on = terrain_shaders_enabled && lighting.dynamic_lighting &&
                        (ground.render_method == 2 || ground.render_method == 3);
    // Evaluated left to right, stopping at the first failure. The tile types come before the tile
    // map, whose clamp uses their count.
    if (!load_shading(ground, folder) || !load_shadows(ground, folder) || !load_tile_types(ground, folder) ||
        !load_tile_map(ground, folder))
        return fail(ground, nullptr);
    ground.shading_dirty_bits = static_cast<unsigned char*>(allocate_or_die(bitmap_bytes(samples_of(ground))));
    std::memset(ground.shading_dirty_bits, 0, bitmap_bytes(samples_of(ground)));
    if (ground.shaders_on) build_normal_map(ground);
    if (ground.render_method == 2 || ground.render_method == 3) build_low_detail_textures(ground);
    if (debug_level)
        kevo_log("%lu bytes texture memory used after low detail ground textures\n", static_cast<unsigned long>(texture_memory));
    // The ground texture schedule keeps a stamp per block.
    int blocks = ground_blocks_per_side(ground.grid_order);
    // Without blocks the stamp pointer stays null. Otherwise each block starts at -1, never
    // rendered, which differs from 0 for clean.
    if (blocks > 0) {
        std::size_t count = static_cast<std::size_t>(blocks) * blocks;
        ground.block_dirty_stamps = static_cast<int*>(allocate_or_die(count * sizeof(int)));
        std::fill_n(ground.block_dirty_stamps, count, -1);
    }
    create_ground_textures(ground);
    file_handle decals(open_track_file(folder, "decals", "rb", 0));
    // Decals are optional and cannot fail the load. The render method and shaders_on must be final
    // here, as they select which images are loaded.
    if (decals) load_decals(ground, decals.get());
    return 1;
}

// Also runs on a partly loaded record, when a load fails midway. The sizes of the texture tables
// are worked out from grid_order, and shaders_on selects the companion textures, so the record may
// only be reset at the very end.
void free_terrain(terrain& ground) {
    if (ground.framebuffer && gl_ext_functions.glDeleteFramebuffersEXT)
        gl_ext_functions.glDeleteFramebuffersEXT(1, &ground.framebuffer);
    if (ground.decals.data) {
        ground.decals.release();
        ground.decal_query_a.release();
        ground.decal_query_b.release();
        for (auto& row : ground.decal_grid)
            for (auto& cell : row) cell.release();
    }
    // The number of ids in one ring table: 6 levels of 4 x 4 make 96.
    constexpr std::size_t ring_count = sizeof(ring_texture_ids) / sizeof(unsigned int);
    delete_textures(&ground.ring_textures[0][0][0], ring_count);
    if (ground.shaders_on) {
        delete_textures(&ground.ring_normal_textures[0][0][0], ring_count);
        delete_textures(&ground.ring_specular_textures[0][0][0], ring_count);
    }
    if (ground.block_textures) {
        int blocks = ground_blocks_per_side(ground.grid_order);
        std::size_t count = static_cast<std::size_t>(blocks) * blocks;
        delete_textures(ground.block_textures, count);
        // The three block tables share one allocation, so the ids from count onwards are the
        // normal and specular ones. With 4 x 4 blocks, 16 ids are deleted first and the remaining
        // 32 only with shaders. Freeing block_textures releases all three tables.
        if (ground.shaders_on) delete_textures(ground.block_textures + count, 2 * count);
        free_and_null(ground.block_textures);
    }
    free_and_null(ground.shadows);
    free_and_null(ground.low_detail_dirty_bits);
    free_and_null(ground.block_dirty_stamps);
    if (ground.low_detail_textures) {
        int regions = low_detail_regions_per_side(ground.grid_order);
        delete_textures(ground.low_detail_textures, static_cast<std::size_t>(regions) * regions);
        free_and_null(ground.low_detail_textures);
    }
    free_and_null(ground.tile_map);
    free_and_null(ground.shading);
    free_and_null(ground.normal_light_map);
    free_and_null(ground.shading_dirty_bits);
    free_and_null(ground.normal_dirty_bits);
    // Releases the reference heights as well, since they are the second half of this block.
    free_and_null(ground.heights);
    free_and_null(ground.lod_split_bits);
    free_and_null(ground.lod_errors);
    free_and_null(ground.lod_errors_next);
    // Clears the pointers into blocks that are now gone, such as reference_heights and the normal
    // and specular block tables.
    reset_terrain_record(ground);
}

// Needs a loaded record, because the height range is taken from its samples. Returns 1 only if the
// final commit succeeds; an earlier failure returns 0 before it. Shadows and tile types are not
// among the files written.
int save_terrain(terrain& ground) {
    std::size_t samples = samples_of(ground);
    track_file_save save;
    {
        file_handle stream = save.create("terrain.hf");
        if (!stream) return 0;
        // Edits can push heights outside the loaded range, and the 16-bit samples must span
        // exactly the range in the header. The record takes over the new limits as well.
        auto [low, high] = std::minmax_element(ground.heights, ground.heights + samples);
        ground.min_height = *low;
        ground.max_height = *high;
        // The line ends without a ':', so read_terrain_header will send the loader to
        // "terrain.png".
        bool wrote = print_to_file(stream.get(), "%d %f %f %f\n", ground.grid_order, static_cast<double>(ground.spacing),
                                   static_cast<double>(ground.min_height), static_cast<double>(ground.max_height)) > 0;
        if (!track_file_save::finish(std::move(stream), wrote, "terrain.hf")) return 0;
    }
    {
        auto* values = static_cast<std::uint16_t*>(allocate_or_die(samples * sizeof(std::uint16_t)));
        long double min = ground.min_height, range = static_cast<long double>(ground.max_height) - min;
        // The inverse of sample_height, rounded to the nearest step. With a range of 0 to 100,
        // height 25 gives 16383.75 + 0.5, cut to 16384, which loads back as about 25.0004. Flat
        // ground has range 0 and stores 0 everywhere, which avoids the division and loads back as
        // the minimum.
        for (std::size_t k = 0; k < samples; ++k)
            values[k] = range == 0 ? 0
                                   : static_cast<std::uint16_t>(std::trunc((ground.heights[k] - min) * (1.0L / range) * 65535.0L + 0.5L));
        // The image writer takes a path instead of a stream, so the temporary name is obtained and
        // the file registered by hand instead of through create and finish.
        owned_text path = track_file_save::saving_name("terrain.png");
        int wrote = write_png_gray16(path.get(), values, ground.grid_size, ground.grid_size);
        free_memory(values);
        // The height range of "terrain.hf" is only right with these samples.
        save.add("terrain.png");
        if (!wrote) {
            print_message("Can't write 'terrain.png'");
            return 0;
        }
    }
    {
        file_handle stream = save.create("shading.ppm");
        if (!stream) return 0;
        // Edits only flag shading as dirty, so it is brought up to date before being written.
        // "shadingx2.ppm" below relies on this too, which fixes the order of the two blocks.
        update_terrain_shading(ground);
        bool wrote = write_shading(stream.get(), ground, true);
        if (!track_file_save::finish(std::move(stream), wrote, "shading.ppm")) return 0;
    }
    {
        file_handle stream = save.create("shadingx2.ppm");
        if (!stream) return 0;
        // Written as held in memory, so the half-intensity values survive a save and reload
        // without rounding or saturation.
        bool wrote = write_shading(stream.get(), ground, false);
        if (!track_file_save::finish(std::move(stream), wrote, "shadingx2.ppm")) return 0;
    }
    {
        file_handle stream = save.create("tilemap");
        if (!stream) return 0;
        std::size_t tiles = tiles_of(ground);
        bool wrote = static_cast<std::size_t>(write_file_bytes(stream.get(), std::span<const unsigned char>(ground.tile_map, tiles))) == tiles;
        if (!track_file_save::finish(std::move(stream), wrote, "tilemap")) return 0;
    }
    if (ground.decals.data) {
        file_handle stream = save.create("decals");
        if (!stream) return 0;
        bool wrote = true;
        for (int k = 0; k < ground.decals.count; ++k) {
            const decal& d = ground.decals[k];
            // A decal keeps no file name, so it is looked up from whichever image handle the
            // render method uses. The word "null" fills in for an unknown name and keeps the line
            // at the six fields that load_decals scans.
            const char* name = ground.render_method == 1 ? get_image_name(d.pixels) : get_texture_name(d.texture);
            wrote = print_to_file(stream.get(), "[%f %f] %f %f %f %s\n", static_cast<double>(d.x), static_cast<double>(d.z),
                                  static_cast<double>(d.angle), static_cast<double>(d.size), static_cast<double>(d.aspect),
                                  name ? name : "null") > 0 && wrote;
        }
        if (!track_file_save::finish(std::move(stream), wrote, "decals")) return 0;
    }
    return save.commit() ? 1 : 0;
}
