// Billboards, flaggers and track-side cameras.
#include "track/billboards.h"

#include "core/file_stream.h"
#include "core/messages.h"
#include "core/textures.h"
#include "track/globals.h"
#include "kevo/kevo.h"
#include "track/object_reader.h"
#include "track/statues.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// Holds the billboards, flaggers and cameras of a track, fills them from text files and writes the
// billboards back. The billboards and flaggers files both create their billboards through
// add_billboard, and a flagger refers to its billboard by index, so reordering the list would
// break that link. Gate numbers of flaggers are limited by timing_gate_count, so the timing gates
// must be known before read_flaggers runs. Cameras are built up line by line and stored when their
// position arrives.
dyn_array<billboard> billboards;
dyn_array<flagger> flaggers;
flagger_template_set flagger_templates;
dyn_array<trackside_camera> trackside_cameras;
int gate_cameras[gate_camera_count];

namespace {

// "#rrggbb#" before the texture name: the colour and the name after it.
const char* split_tint(const char* name, unsigned& rgb) {
    // For "#ff8000#hay" rgb becomes 0xff8000 and the result points at "hay" inside the caller's
    // string. Without a full prefix the result is null and rgb keeps its value, so callers then
    // use the whole name.
    if (std::strlen(name) <= 7 || name[0] != '#' || name[7] != '#') return nullptr;
    unsigned value = 0;
    for (int i = 1; i <= 6; ++i) {
        const char c = name[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return nullptr;
        // Setting bit 0x20 turns a capital into its small letter, so 'B' and 'b' both give 11.
        // Each digit pushes the earlier ones up by four bits.
        value = value << 4 | static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    rgb = value;
    return name + 8;
}

// The texture of a billboard name, without its colour.
unsigned int load_billboard_texture(const char* name) {
    unsigned rgb = 0;
    const char* texture = split_tint(name, rgb);
    return load_texture(texture ? texture : name);
}

// The check looks at the name behind the colour, the same part that is later loaded as a texture.
bool acceptable_billboard_name(const char* name) {
    unsigned rgb = 0;
    const char* texture = split_tint(name, rgb);
    return is_acceptable_object_name(texture ? texture : name);
}

// A texture name from a file: "null" is none, an unsafe one is reported.
bool read_billboard_name(object_reader& in, char (&name)[object_name_bytes]) {
    if (!in.word(name)) return false;
    if (acceptable_billboard_name(name)) return true;
    in.report("refused file name");
    return false;
}

// The start of a scan: the end of the file ends the reading quietly.
bool more_items(object_reader& in) { return in.begin_item(); }

// Stops at the first name that is missing or refused; the remaining slots keep the value they had,
// which is 0 after the reset in read_flaggers.
void load_texture_list(object_reader& in, unsigned int* textures, int count) {
    char name[object_name_bytes];
    for (int i = 0; i < count; ++i) {
        if (!more_items(in) || !read_billboard_name(in, name)) return;
        textures[i] = load_billboard_texture(name);
    }
}

const char* skip_line_blanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// A gate line comes before the addcamera line of its camera, so the current count is the index
// that camera will get. With two cameras stored, "gate 3 4" sets entries 3 and 4 to 2. Reading
// ends at the first thing that is not a number from 0 to gate_camera_count - 1.
void read_gate_line(const char* after_word) {
    const char* p = after_word;
    for (;;) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p || value < 0 || value > gate_camera_count - 1) return;
        gate_cameras[value] = trackside_cameras.count;
        p = end;
    }
}

trackside_camera new_camera() {
    trackside_camera camera{};
    camera.fov = 90.0f;
    return camera;
}

}  // namespace

// Appends a billboard standing height_offset above the ground at x, z. White and fully opaque is
// the default tint; a colour prefix replaces red, green and blue but not alpha. The texture is
// loaded before the limit is checked, so a billboard that finds no room has still loaded it.
int add_billboard(float x, float height_offset, float z, float size, float size2, const char* texture_name) {
    billboard b{};
    b.tint[0] = b.tint[1] = b.tint[2] = b.tint[3] = 255;
    if (texture_name) {
        unsigned rgb = 0;
        if (const char* rest = split_tint(texture_name, rgb)) {
            b.tint[0] = static_cast<unsigned char>(rgb >> 16);
            b.tint[1] = static_cast<unsigned char>(rgb >> 8);
            b.tint[2] = static_cast<unsigned char>(rgb);
            texture_name = rest;
        }
        b.texture = load_texture(texture_name);
    }
    b.position[0] = x;
    b.position[1] = ground_height_under(x, z) + height_offset;
    b.position[2] = z;
    b.size = size;
    b.height_offset = height_offset;
    b.size2 = size2;
    if (billboards.count >= max_billboards) return billboards.count - 1;
    const int zero = 0;
    // Each billboard needs two entries in the sort buffer. If one of the three appends fails, the
    // old count is restored, so the buffer doesn't grow without a billboard to match.
    const int sort_count = billboard_sort_buffer.count;
    if (!billboard_sort_buffer.append(zero) || !billboard_sort_buffer.append(zero) || !billboards.append(b)) {
        billboard_sort_buffer.count = sort_count;
        return billboards.count - 1;
    }
    return billboards.count - 1;
}

int write_billboards() {
    track_file_save save;
    file_handle stream = save.create("billboards");
    if (!stream) return 0;
    for (int i = first_saved_billboard; i < billboards.count; ++i) {
        const billboard& b = billboards[i];
        // Billboards without a texture, or with one that has no name, are left out because the
        // reader needs a name to load.
        const char* name = b.texture ? get_texture_name(b.texture) : nullptr;
        if (!name) continue;
        // The height offset is saved and not the world height, since add_billboard adds the ground
        // height again on loading.
        print_to_file(stream.get(), "[%f %f %f] %f %f ", static_cast<double>(b.position[0]),
                      static_cast<double>(b.height_offset), static_cast<double>(b.position[2]),
                      static_cast<double>(b.size), static_cast<double>(b.size2));
        // White is what a name without a prefix loads as, so the prefix is written only for other
        // colours. Alpha is not saved.
        if (b.tint[0] == 255 && b.tint[1] == 255 && b.tint[2] == 255)
            print_to_file(stream.get(), "%s\n", name);
        else
            print_to_file(stream.get(), "#%02x%02x%02x#%s\n", b.tint[0], b.tint[1], b.tint[2], name);
    }
    return track_file_save::finish(std::move(stream), true, "billboards") && save.commit() ? 1 : 0;
}

void read_billboards(const char* path) {
    read_object_items(path, "billboards", "Loading billboards", [](object_reader& in) {
        float p[3], size = 0, size2 = 0;
        char name[object_name_bytes];
        if (!(read_bracketed_triple(in, p) && in.number(size) && in.number(size2) && read_billboard_name(in, name))) {
            in.report("bad billboard");
            return false;
        }
        // Checked here as well as in add_billboard, which would only return the last index; this
        // way the limit is reported and the reading ends.
        if (billboards.count >= max_billboards) {
            in.reportf("more than %d billboards", max_billboards);
            return false;
        }
        add_billboard(p[0], p[1], p[2], size, size2, name);
        return true;
    });
}

// Reads a fixed sequence: the moving marshal's path, sizes and duration, up to five textures, the
// fixed marshal with up to four, then flaggers until the file ends. The first texture name of each
// marshal also creates its billboard.
void read_flaggers(const char* path) {
    flagger_template_set& t = flagger_templates;
    t = flagger_template_set{};
    // Index 0 is a real billboard, so "none" has to be set after the clearing. These values remain
    // if the file is missing or its header is bad.
    t.moving_billboard = t.fixed_billboard = -1;
    t.moving_duration = 1.0f;
    file_handle stream(open_file(path, "rb"));
    if (!stream) return;
    object_reader in(stream.get(), "flaggers");
    char name[object_name_bytes];
    float size = 0, size2 = 0, duration = 0;

    if (!more_items(in)) return;
    if (!(read_bracketed_triple(in, t.moving_from) && read_bracketed_triple(in, t.moving_to) && in.number(size) && in.number(size2) &&
          in.number(duration))) {
        in.report("bad flaggers header");
        return;
    }
    t.moving_duration = duration;
    if (!more_items(in) || !read_billboard_name(in, name)) return;
    t.moving_billboard = add_billboard(t.moving_from[0], t.moving_from[1], t.moving_from[2], size, size2, name);
    t.moving_textures[0] = load_billboard_texture(name);
    // Slot 0 already holds the picture the billboard was created with, so the list continues from
    // slot 1.
    load_texture_list(in, t.moving_textures + 1, 4);

    float p[3];
    if (!more_items(in)) return;
    if (!(read_bracketed_triple(in, p) && in.number(size) && in.number(size2))) {
        in.report("bad fixed marshal");
        return;
    }
    if (!more_items(in) || !read_billboard_name(in, name)) return;
    t.fixed_billboard = add_billboard(p[0], p[1], p[2], size, size2, name);
    t.fixed_textures[0] = load_billboard_texture(name);
    load_texture_list(in, t.fixed_textures + 1, 3);

    while (more_items(in) && !in.failed) {
        flagger f{};
        if (!(read_bracketed_triple(in, p) && in.number(size) && in.number(size2) && in.integer(f.gates[0]) &&
              in.integer(f.gates[1]) && in.integer(f.gates[2]) && in.integer(f.gates[3]))) {
            in.report("bad flagger");
            return;
        }
        if (flaggers.count >= max_flaggers) {
            in.reportf("more than %d flaggers", max_flaggers);
            return;
        }
        // With 8 timing gates, 12 becomes 7 and -5 becomes -1. With no gates the upper limit is
        // itself -1, so every entry becomes "none".
        for (int& g : f.gates) {
            if (g < -1) g = -1;
            if (g > timing_gate_count - 1) g = timing_gate_count - 1;
        }
        if (!more_items(in) || !read_billboard_name(in, name)) return;
        f.billboard = add_billboard(p[0], p[1], p[2], size, size2, name);
        f.idle_texture = load_billboard_texture(name);
        if (!more_items(in) || !read_billboard_name(in, name)) return;
        f.waving_texture = load_billboard_texture(name);
        flaggers.append(f);
    }
}

// Clears the previous track's cameras and gate links first, so a missing file leaves none. The
// lines fov, autofovsize and gate describe the camera whose addcamera line follows them.
void read_cameras(const char* path) {
    for (int& camera : gate_cameras) camera = -1;
    trackside_cameras.count = 0;
    file_handle stream(open_file(path, "rb"));
    if (!stream) return;
    object_reader in(stream.get(), "cameras");
    in.stop_on_problem = false;
    trackside_camera building = new_camera();
    while (const char* line = in.rest_of_line()) {
        float v[3];
        if (begins_with_word(line, "addcamera") && std::sscanf(line, "addcamera %f %f %f", &v[0], &v[1], &v[2]) == 3) {
            if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
                in.report("not a finite number");
            } else if (trackside_cameras.count >= max_trackside_cameras) {
                in.reportf("more than %d cameras", max_trackside_cameras);
            } else {
                building.position[0] = v[0];
                // The file gives the height above the ground, so the camera follows the terrain it
                // stands on.
                building.position[1] = ground_height_under(v[0], v[2]) + v[1];
                building.position[2] = v[2];
                trackside_cameras.append(building);
            }
            // Done after a refused camera too, so its field of view and zoom size don't pass to
            // the next one.
            building = new_camera();
        } else if (std::sscanf(line, "fov %f", &v[0]) == 1) {
            if (!std::isfinite(v[0]))
                in.report("not a finite number");
            else if (v[0] == 0)
                in.report("no field of view");  // nothing could be projected through it
            else
                building.fov = std::fabs(v[0]);
        } else if (std::sscanf(line, "autofovsize %f", &v[0]) == 1) {
            if (std::isfinite(v[0]))
                building.autofovsize = std::fabs(v[0]);
            else
                in.report("not a finite number");
        } else if (const char* text = skip_line_blanks(line); begins_with_word(text, "gate")) {
            read_gate_line(text + 4);
        }
    }
    if (debug_level) kevo_log("%d cameras found\n", trackside_cameras.count);
}

// The camera list is not released here, only the lists that belong to billboards and flaggers.
void free_billboards() {
    billboards.release();
    billboard_sort_buffer.release();
    flaggers.release();
}
