// The editor's files: "edinfo" and the ray-tracer scene.
#include "editor/editor_files.h"

#include "core/file_stream.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/textures.h"
#include "editor/editor_state.h"
#include "editor/gradients.h"
#include "track/billboards.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/terrain_files.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Stores the gradients as text lines and writes the track out as a ray-tracer scene. Reading works
// through the shared gradient selection: an add_gradient line creates the gradient, and the
// add_point lines after it append to whichever one is selected, so the order of lines matters. The
// track save runs its writers inside one group and commits only when all of them succeeded. The
// scene writer puts the statues, billboards and ground out as declarations first, because the
// stage section at the end refers to them by name.
constexpr int edinfo_line_bytes = 1000;

// The line's text after the word when it begins (after white space) with
// word followed by white space or its end; null otherwise.
const char* after_word(const char* line, std::string_view word) {
    while (*line == ' ' || *line == '\t') ++line;
    // The comparison stops at the line's terminator, so a short line is not read past its end. The
    // check of the next character keeps a longer word such as add_pointer from passing as
    // add_point.
    if (std::strncmp(line, word.data(), word.size()) != 0) return nullptr;
    const char* rest = line + word.size();
    if (*rest && !std::isspace(static_cast<unsigned char>(*rest))) return nullptr;
    return rest;
}

// Up to count finite numbers from text; how many were read.
int read_numbers(const char* text, float* out, int count) {
    // Reading stops at the first thing that is not a finite number, so "1 2 x" yields 2, and "nan"
    // or "inf" ends the list. Text after the last wanted number is ignored.
    int n = 0;
    while (n < count) {
        char* end = nullptr;
        const float v = std::strtof(text, &end);
        if (end == text || !std::isfinite(v)) break;
        out[n++] = v;
        text = end;
    }
    return n;
}

// An empty line counts as blank, so spacing lines in the file are taken without a message.
bool blank(const char* line) {
    for (; *line; ++line)
        if (!std::isspace(static_cast<unsigned char>(*line))) return false;
    return true;
}

// Removes a carriage return as well as the newline, so the text quoted in a message stays on one
// line.
void trim_line_end(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
}

// An end read from the file, kept within one field's size of the field: the
// editor places ends off the field, but one far away would have Set From
// Terrain sample a line of millions of points.
float bounded_end(float v) {
    if (!editor_terrain) return v;
    const float size = editor_terrain->size;
    // For a terrain of size 1000 the accepted range is -1000 to 2000. Before a terrain exists
    // there is no size to measure by, and the value passes unchanged.
    return std::clamp(v, -size, 2 * size);
}

// Whether the line was taken; a line that is not is reported by the caller.
bool read_edinfo_line(const char* line) {
    float v[4];
    if (const char* rest = after_word(line, "add_gradient")) {
        // All four numbers are read before anything is created, so a malformed line does not leave
        // a stray gradient behind.
        if (read_numbers(rest, v, 4) < 4) return false;
        for (float& end : v) end = bounded_end(end);
        create_gradient();
        gradient* g = selected_gradient();
        if (!g) return false;
        // Whatever profile the new gradient starts with is dropped, so that it holds just the
        // points of the following lines.
        g->points.count = 0;
        g->segment_types.count = 0;
        g->x0 = v[0];
        g->z0 = v[1];
        g->x1 = v[2];
        g->z1 = v[3];
        return true;
    }
    if (const char* rest = after_word(line, "add_point")) {
        gradient* g = selected_gradient();
        // The type has to be a whole number, so 1.5 is refused. A type of 1 makes a curve and
        // other whole numbers make a line.
        if (!g || read_numbers(rest, v, 3) < 3 || v[0] != std::floor(v[0])) return false;
        if (!g->points.append({v[1], v[2]})) return true;
        // Points and segment types are kept in step: when the type cannot be stored, the point
        // just added is taken back.
        if (!g->segment_types.append(v[0] == 1 ? segment_curve : segment_line)) g->points.remove_last();
        return true;
    }
    return blank(line);
}

}  // namespace

void read_edinfo() {
    if (!track_dir) return;
    owned_text path = track_file_path("edinfo");
    file_handle stream(open_file(path.get(), "r"));
    if (!stream) return;
    char line[edinfo_line_bytes + 2];
    int number = 0;
    for (int read; (read = read_bounded_line(stream.get(), line)) != 0;) {
        // Lines that are too long are counted as well, so the numbers in the messages match the
        // file.
        number += 1;
        if (read < 0) {
            print_messagef("edinfo: line %d is too long, skipped", number);
            continue;
        }
        trim_line_end(line);
        if (!read_edinfo_line(line)) print_messagef("edinfo: line %d skipped: %.80s", number, line);
    }
}

int write_edinfo() {
    track_file_save save;
    file_handle stream = save.create("edinfo");
    if (!stream) return 0;
    bool wrote = true;
    // The print call stands to the left of the && with wrote, so each line is still attempted
    // after a failure, while one failure is enough to keep wrote false.
    for (const gradient& g : editor_gradients) {
        wrote = print_to_file(stream.get(), "add_gradient %f %f %f %f\n", double(g.x0), double(g.z0), double(g.x1),
                              double(g.z1)) >= 0 &&
                wrote;
        for (int i = 0; i < g.points.count; ++i) {
            // A point with no stored type is written as a line, so each add_point carries the
            // three numbers the reader insists on.
            const int type = i < g.segment_types.count ? g.segment_types[i] : segment_line;
            wrote = print_to_file(stream.get(), "add_point %d %f %f\n", type, double(g.points[i].distance),
                                  double(g.points[i].height)) >= 0 &&
                    wrote;
        }
    }
    // The commit is reached only after finish has reported success for the closed-off stream;
    // otherwise the result is 0.
    return track_file_save::finish(std::move(stream), wrote, "edinfo") && save.commit() ? 1 : 0;
}

int save_track_files() {
    track_save_group save;
    // The chain stops at the first writer that fails, so the later ones do not run and the commit
    // below is skipped.
    const bool written = write_billboards() && write_timing_gates() && save_terrain(*editor_terrain) && write_statues() &&
                         write_edinfo();
    return written && save.commit() ? 1 : 0;
}

void write_pov_identifier(file_stream* stream, const char* name) {
    // A null name is treated as empty and writes nothing. For example "@oak.2.png" becomes oak_2
    // and "3d.png" becomes _3d. Declarations and uses both go through here, which is what makes
    // their identifiers match.
    std::string_view text = name ? name : "";
    if (!text.empty() && text.front() == '@') text.remove_prefix(1);
    if (const size_t slash = text.rfind('/'); slash != std::string_view::npos) text.remove_prefix(slash);
    if (const size_t dot = text.rfind('.'); dot != std::string_view::npos) text = text.substr(0, dot);
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) write_file_char(stream, '_');
    for (char c : text) write_file_char(stream, std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
}

namespace {

const char* texture_name_of(unsigned int texture) { return texture ? get_texture_name(texture) : nullptr; }

bool has_text(const char* name) { return name && *name; }

void write_statues_pov(file_stream* out) {
    if (statues.count == 0) return;
    // One flag per statue marks models that are already declared. Models are compared by name, not
    // by pointer, because the identifier comes from the name and must be declared once.
    std::vector<char> declared(static_cast<size_t>(statues.count), 0);
    for (int i = 0; i < statues.count; ++i) {
        const model* m = statues[i].model;
        if (declared[i] || !m) continue;
        const char* name = get_model_name(*m);
        write_file_string(out, "#declare ");
        write_pov_identifier(out, name);
        write_file_string(out, " = ");
        export_pov_model(*m, out);
        for (int j = i; j < statues.count; ++j) {
            const model* other = statues[j].model;
            if (other && std::strcmp(get_model_name(*other), name) == 0) declared[j] = 1;
        }
    }
    write_file_string(out, "#declare statues = union {\n");
    for (const statue& s : statues) {
        if (!s.model) continue;
        write_file_string(out, "\tobject {\n\t\t");
        write_pov_identifier(out, get_model_name(*s.model));
        write_file_string(out, "\n");
        if (const char* texture = texture_name_of(s.texture); has_text(texture)) {
            const size_t length = std::strlen(texture);
            // The length test means a name that is nothing but ".ppm" does not count as one. Names
            // without that ending are declared as png.
            const bool ppm = length > 4 && std::strcmp(texture + length - 4, ".ppm") == 0;
            print_to_file(out, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                          ppm ? "ppm" : "png", texture[0] == '@' ? texture + 1 : texture);
        }
        // The nine elements go out in the order 0,3,6,1,4,7,2,5,8, which transposes the stored
        // matrix. Its translation part is zero, since the next line places the statue.
        const float* m = s.matrix;
        print_to_file(out, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", double(m[0]), double(m[3]), double(m[6]),
                      double(m[1]), double(m[4]), double(m[7]), double(m[2]), double(m[5]), double(m[8]));
        print_to_file(out, "\t\ttranslate <%f,%f,%f>\n", double(s.position[0]), double(s.position[1]),
                      double(s.position[2]));
        write_file_string(out, "\t}\n");
    }
    write_file_string(out, "}\n");
}

// A scene that includes the file defines a macro per billboard texture; on
// its own the file stands a plain upright card in for each.
void write_billboards_pov(file_stream* out) {
    std::vector<const char*> defaulted;
    for (const billboard& b : billboards) {
        const char* name = texture_name_of(b.texture);
        if (!has_text(name)) continue;
        bool seen = false;
        for (const char* d : defaulted) seen = seen || std::strcmp(d, name) == 0;
        // Several billboards can share a texture, but its macro is written once.
        if (seen) continue;
        defaulted.push_back(name);
        write_file_string(out, "#ifndef (");
        write_pov_identifier(out, name);
        write_file_string(out, ") #macro ");
        write_pov_identifier(out, name);
        // The card is one unit wide and high with its base at height 0, so the translation below
        // stands it on the billboard's position.
        write_file_string(out, "() box { <-0.5,0,-0.05>, <0.5,1,0.05> pigment { rgb <0.3,0.5,0.2> } } #end #end\n");
    }
    write_file_string(out, "#declare billboards = union {\n");
    for (const billboard& b : billboards) {
        const char* name = texture_name_of(b.texture);
        // Skips the same billboards as the first loop, since no macro was written for those
        // without a texture name.
        if (!has_text(name)) continue;
        write_file_string(out, "object {\n\t");
        write_pov_identifier(out, name);
        print_to_file(out, "()\n\ttranslate <%f,%f,%f>\n", double(b.position[0]), double(b.position[1]),
                      double(b.position[2]));
        write_file_string(out, "}\n");
    }
    write_file_string(out, "}\n");
}

// The ground as a height field over the "terrain.png" that Save writes
// beside the scene, spanning the terrain's size and height range.
void write_ground_pov(file_stream* out, const terrain& ground) {
    write_file_string(out, "#declare ground = ");
    write_file_string(out, "height_field {\n\tpng \"terrain.png\"\n");
    // The height field starts as a unit cube, and its z axis is mirrored in place before scaling:
    // z 0.25 becomes -0.25, then 0.75, which is 750 on a terrain of size 1000.
    print_to_file(out, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", double(ground.size),
                  double(ground.max_height - ground.min_height), double(ground.size));
    print_to_file(out, "\ttranslate <0,%f,0>\n}\n", double(ground.min_height));
}

void write_stage_pov(file_stream* out, const terrain& ground) {
    const float half = ground.size / 2;
    const float* sun = lighting.sun_vector;
    const float sun_length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // The sun vector is brought to length 1. A zero vector would divide by zero, so a fixed
    // slanting direction replaces it.
    const float to_sun[3] = {sun_length > 0 ? sun[0] / sun_length : 0.4f, sun_length > 0 ? sun[1] / sun_length : 0.8f,
                             sun_length > 0 ? sun[2] / sun_length : 0.4f};
    const float far = ground.size * 4;
    write_file_string(out, "#ifndef (track_pov_included)\n");
    // The camera stands outside the low z edge and looks at the middle. For size 1000 it is at x
    // 500, z -200 and 600 above the highest ground.
    print_to_file(out, "camera { location <%f,%f,%f> look_at <%f,%f,%f> }\n", double(half), double(ground.max_height + ground.size * 0.6f),
                  double(-ground.size * 0.2f), double(half), double(ground.min_height), double(half));
    // The light is four terrain sizes away along the sun direction. Each colour channel is raised
    // to at least 0.2, so a black sun still lights the scene.
    print_to_file(out, "light_source { <%f,%f,%f> color rgb <%f,%f,%f> }\n", double(half + to_sun[0] * far),
                  double(to_sun[1] * far), double(half + to_sun[2] * far), double(std::fmax(lighting.sun_color[0], 0.2f)),
                  double(std::fmax(lighting.sun_color[1], 0.2f)), double(std::fmax(lighting.sun_color[2], 0.2f)));
    print_to_file(out, "global_settings { ambient_light rgb <%f,%f,%f> }\n", double(lighting.ambient[0]),
                  double(lighting.ambient[1]), double(lighting.ambient[2]));
    write_file_string(out, "sky_sphere { pigment { rgb <0.55,0.7,0.9> } }\n");
    write_file_string(out, "object { ground pigment { rgb <0.45,0.38,0.26> } }\nobject { billboards }\n");
    // The statues name is declared only when there are statues, so it may be used only then. The
    // billboards union is declared even when empty.
    if (statues.count > 0) write_file_string(out, "object { statues }\n");
    write_file_string(out, "#end\n");
}

}  // namespace

void export_track_pov() {
    if (!track_dir || !editor_terrain || !editor_terrain->heights) return;
    owned_text path = track_file_path("track.pov");
    file_handle out(open_file(path.get(), "w"));
    if (!out) return;
    write_statues_pov(out.get());
    write_billboards_pov(out.get());
    write_ground_pov(out.get(), *editor_terrain);
    write_stage_pov(out.get(), *editor_terrain);
}
