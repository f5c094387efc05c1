// Reading a track's "lighting" file: one keyword statement per line, each
// setting part of the lighting record, the sky, the fog or a lens flare.
#include "track/lighting.h"

#include "core/file_stream.h"
#include "core/messages.h"
#include "core/model_draw.h"
#include "core/textures.h"
#include "core/loading_messages.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Resets the lighting globals, reads the file line by line into them, then repairs the values and
// fills the gaps. Each line is split into a keyword and an argument, and lighting_reader
// dispatches on the keyword. Most statements write straight to a global, but flare elements gather
// in a pending flare until a source line completes it. Clamping and normalising wait until all
// lines are read, because the planes depend on each other and may come in either order. Default
// sky textures go in last, where a texture id is still 0.
const struct lighting default_lighting = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0,
};
struct lighting lighting = default_lighting;

unsigned int sky_textures[sky_face_count] = {};
unsigned int sky_env_texture = 0;
float fog_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float fog_density = 0.0f;
dyn_array<flare> flares;

namespace {

constexpr const char* loading_text = "Loading lighting";
constexpr int line_bytes = 1024;
// The floor is 1/1024, as a perspective projection needs a near plane above zero. The near limit
// also lies below the far limit, so the two clamps in finish_lighting always have a valid range.
constexpr float min_near_plane = 0.0009765625f;
constexpr float max_near_plane = 0.875f;
constexpr float max_far_plane = 1048576.0f;

// The position in this list is also the index into default_sky_names and sky_textures, so all
// three must keep the same order.
constexpr const char* sky_keywords[sky_face_count] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
constexpr const char* default_sky_names[sky_face_count] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                                           "@sky-u.ppm"};

void report_bad_values(const char* keyword) {
    print_messagef("Error reading lighting: bad values for '%s'\n", keyword);
}

flare new_flare() {
    // Everything not set below starts at zero, including the element count and the texture ids.
    flare light{};
    light.directional = 1;
    for (int i = 0; i < flare_max_elements; ++i) {
        std::fill(std::begin(light.element_color[i]), std::end(light.element_color[i]), 1.0f);
        light.element_size[i] = 1.0f;
    }
    return light;
}

bool all_finite(const float* values, int count) {
    return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
}

// " [ x y z ] ": the values that scan are stored in order; a short or
// non-finite triple is reported and its non-finite values are not stored.
void read_triple(const char* keyword, const char* argument, float target[3]) {
    float values[3];
    // An empty argument makes sscanf return a negative count, which is raised to 0. For "[ 1 2"
    // the first two components are stored, the third keeps its old value and the line is reported.
    // The closing bracket does not affect the count.
    const int scanned = std::max(0, std::sscanf(argument, " [ %f %f %f ] ", &values[0], &values[1], &values[2]));
    bool good = scanned == 3;
    for (int i = 0; i < scanned; ++i) {
        if (std::isfinite(values[i]))
            target[i] = values[i];
        else
            good = false;
    }
    if (!good) report_bad_values(keyword);
}

void read_plane(const char* keyword, const char* argument, float& target) {
    // A bad value leaves the target as it was. The range is not checked here, since
    // finish_lighting clamps both planes.
    float value;
    if (std::sscanf(argument, "%f", &value) == 1 && std::isfinite(value))
        target = value;
    else
        report_bad_values(keyword);
}

// As atoi, without its overflow; text without digits gives 0 and a message.
int read_integer(const char* keyword, const char* argument) {
    char* end = nullptr;
    const long value = std::strtol(argument, &end, 10);
    if (end == argument) {
        report_bad_values(keyword);
        return 0;
    }
    // Where long is wider than int, 5000000000 becomes 2147483647 here instead of being cut to its
    // low bits.
    return static_cast<int>(std::clamp(value, static_cast<long>(INT_MIN), static_cast<long>(INT_MAX)));
}

// Texture names from the file are data names inside the game's folders.
unsigned int load_named_texture(const char* keyword, const char* name) {
    if (!*name) {
        report_bad_values(keyword);
        return 0;
    }
    char data_name[file_texture_name_bytes];
    // A name that is turned down gives 0, the same as no texture, so load_default_sky later
    // replaces such a sky face.
    return data_name_from_file(name, data_name) ? load_texture(data_name) : 0;
}

// Carries state from one line to the next: the flare under construction, and whether the flare
// limit was already reported.
struct lighting_reader {
    flare building = new_flare();
    bool reported_too_many_flares = false;

    void add_element(const char* argument) {
        float values[6];
        char name[line_bytes];
        // The order is across and along, then the colour, the size and the texture name. The width
        // 1023 leaves room for the terminator in name, and the name ends at the first blank.
        const int scanned = std::sscanf(argument, " [ %f %f ] [ %f %f %f ] %f %1023s", &values[0], &values[1],
                                        &values[2], &values[3], &values[4], &values[5], name);
        if (scanned < 7 || !all_finite(values, 6)) {
            report_bad_values("flare_element");
            return;
        }
        // A ninth element is dropped with a message, but the flare keeps its first eight.
        if (building.element_count == flare_max_elements) {
            print_messagef("Error reading lighting: more than %d elements in a flare\n", flare_max_elements);
            return;
        }
        // The count grows only after the values have passed, so every slot below it holds a full
        // set of numbers. The texture may still be 0.
        const int i = building.element_count++;
        building.element_offset[i][0] = values[0];
        building.element_offset[i][1] = values[1];
        std::copy(values + 2, values + 5, building.element_color[i]);
        building.element_size[i] = values[5];
        building.element_texture[i] = load_named_texture("flare_element", name);
    }

    // The source line comes after the elements it owns: three flare_element lines followed by
    // flare_vector make one flare of three elements. A bad source is reported, yet the flare is
    // still closed.
    void close_flare(const char* keyword, const char* argument, int directional) {
        read_triple(keyword, argument, building.source);
        building.directional = directional;
        if (flares.count < max_flares) {
            flares.append(building);
        } else if (!reported_too_many_flares) {
            print_messagef("Error reading lighting: more than %d flares\n", max_flares);
            reported_too_many_flares = true;
        }
        // The pending flare starts over even when it was not stored, or its elements would leak
        // into the next one.
        building = new_flare();
    }

    void read_fog(const char* argument) {
        float values[4];
        // Fog is all or nothing: unlike read_triple, a single missing or non-finite number leaves
        // both colour and density unchanged.
        if (std::sscanf(argument, " [ %f %f %f ] %f ", &values[0], &values[1], &values[2], &values[3]) != 4 ||
            !all_finite(values, 4)) {
            report_bad_values("fog");
            return;
        }
        std::copy(values, values + 3, fog_color);
        fog_density = values[3];
    }

    // False for an unknown keyword, which ends the reading.
    bool statement(const char* keyword, const char* argument) {
        auto is = [keyword](const char* known) { return std::strcmp(keyword, known) == 0; };
        // The variable lighting hides the type of the same name, so the struct keyword is
        // required.
        struct lighting& light = lighting;
        if (is("sun_vector")) {
            read_triple(keyword, argument, light.sun_vector);
        } else if (is("sun_color")) {
            read_triple(keyword, argument, light.sun_color);
        } else if (is("ambient")) {
            read_triple(keyword, argument, light.ambient);
        } else if (is("global_ambient")) {
            read_triple(keyword, argument, light.global_ambient);
        } else if (is("sky_env")) {
            sky_env_texture = load_named_texture(keyword, argument);
        } else if (is("flare_element")) {
            add_element(argument);
        } else if (is("flare_point")) {
            close_flare(keyword, argument, 0);
        } else if (is("flare_vector")) {
            close_flare(keyword, argument, 1);
        } else if (is("fog")) {
            read_fog(argument);
        } else if (is("dynamic_lighting")) {
            // Any positive number switches it on; zero, negative numbers and text without digits
            // switch it off.
            light.dynamic_lighting = read_integer(keyword, argument) > 0 ? 1 : 0;
        } else if (is("near_plane")) {
            read_plane(keyword, argument, light.near_plane);
        } else if (is("far_plane")) {
            read_plane(keyword, argument, light.far_plane);
        } else {
            const auto* sky = std::find_if(std::begin(sky_keywords), std::end(sky_keywords), is);
            if (sky == std::end(sky_keywords)) {
                print_messagef("Error reading lighting: Unknown identifier '%.950s'\n", keyword);
                return false;
            }
            // The distance from the start of the list picks the face: sky_s is entry 2.
            sky_textures[sky - std::begin(sky_keywords)] = load_named_texture(keyword, argument);
        }
        return true;
    }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_line_end(const char* p) { return *p == '\0' || std::strcmp(p, "\n") == 0 || std::strcmp(p, "\r\n") == 0; }

void read_statements(file_stream* stream) {
    lighting_reader reader;
    char line[line_bytes];
    while (read_file_line(stream, line)) {
        show_loading_progress(loading_text);
        char* p = line;
        while (is_blank(*p)) ++p;
        if (is_line_end(p)) continue;
        // The keyword runs to the next blank, so one alone on its line keeps
        // the line end and is unknown.
        char* keyword = p;
        while (*p && !is_blank(*p)) ++p;
        // The end is only remembered for now. Writing the terminator at once would stop the skip
        // over the blanks that follow.
        char* keyword_end = p;
        while (is_blank(*p)) ++p;
        char* argument = p;
        // Trailing white space goes, line end included, so "sky_n  a.ppm \r\n" gives "sky_n" and
        // "a.ppm".
        char* end = argument + std::strlen(argument);
        while (end > argument && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
        *end = '\0';
        *keyword_end = '\0';
        // An unknown keyword leaves the rest of the file unread, but what was set before it stays
        // and is still finished.
        if (!reader.statement(keyword, argument)) break;
    }
}

void finish_lighting() {
    struct lighting& light = lighting;
    // The near plane must be settled first because it is the lower bound of the far one. Near 2
    // and far 0.5 both end up at 0.875.
    light.near_plane = std::clamp(light.near_plane, min_near_plane, max_near_plane);
    light.far_plane = std::clamp(light.far_plane, light.near_plane, max_far_plane);

    // In double, so that no finite vector overflows; a vector without
    // direction is replaced by the default one.
    const float* v = light.sun_vector;
    double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (length == 0.0) {
        report_bad_values("sun_vector");
        std::copy(std::begin(default_lighting.sun_vector), std::end(default_lighting.sun_vector), light.sun_vector);
        // This is the length of the default vector (1, 1, 1) and has to change along with it.
        length = std::sqrt(3.0);
    }
    for (float& component : light.sun_vector) component = static_cast<float>(component / length);
    // The file may have changed both ambient colours since read_lighting passed on the defaults.
    set_model_ambient(light.global_ambient, light.ambient);
}

void load_default_sky() {
    for (int i = 0; i < sky_face_count; ++i) {
        // A face named in the file is left alone; one that was missing or failed to load still has
        // id 0 and gets the default.
        if (sky_textures[i] != 0) continue;
        show_loading_progress(loading_text);
        sky_textures[i] = load_texture(default_sky_names[i]);
    }
    if (sky_env_texture == 0) sky_env_texture = load_texture("@sky-env.ppm");
}

}  // namespace

void read_lighting(const char* path) {
    flares.release();
    flares.init();
    lighting = default_lighting;
    set_model_ambient(lighting.global_ambient, lighting.ambient);
    std::fill(std::begin(sky_textures), std::end(sky_textures), 0u);
    sky_env_texture = 0;
    // The fog colour keeps its last value, which does not show at density 0, where the exponential
    // fog factor is 1.
    fog_density = 0.0f;

    file_handle stream(open_file(path, "rb"));
    // With no file the sun vector stays at its default (1, 1, 1), not normalised.
    if (!stream) return;
    show_loading_step(loading_text);
    read_statements(stream.get());
    finish_lighting();
    stream.reset();
    load_default_sky();
    show_loading_done(loading_text);

    // Only the fog parameters are set here; GL_FOG itself is not enabled.
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, fog_density);
    glFogfv(GL_FOG_COLOR, fog_color);
}

void flare_element_center(const flare& light, int i, const float image[2], float center[2]) {
    // The light's image is the along axis, and that vector turned a quarter is the across axis, so
    // both offsets scale with its distance from the centre. For image (0.4, 0.2), along 0.5 gives
    // (0.2, 0.1) and across 1 gives (0.2, -0.4). Along 1 alone lands on the light.
    const float across = light.element_offset[i][0], along = light.element_offset[i][1];
    center[0] = along * image[0] + across * image[1];
    center[1] = along * image[1] - across * image[0];
}
