// Reading the tile types of a track ("tileinfo" and the older "texturelist")
// into the terrain's per-type tables, the transition codes the editor paints
// edges with, and the friction and rolling-resistance curves.
#include "track/tile_types.h"

#include "core/file_stream.h"
#include "core/loading_messages.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/textures.h"
#include "track/globals.h"
#include "track/terrain.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Speeds read from the file stay above 0, which would end a curve.
constexpr float min_curve_speed = 1.0f / 1048576.0f;
// read_tileinfo uses one buffer of this size both to read lines and to copy each stored line back,
// so the copy cannot be cut short.
constexpr int tileinfo_line_bytes = 1024;
constexpr int texturelist_line_bytes = 1023;

// Pairs a statement keyword with the member it sets. read_erode_scalar compares the whole keyword,
// so a new scalar setting needs just a new row in the table.
struct erode_key {
    const char* name;
    float tile_erode_params::*field;
};

constexpr erode_key erode_keys[] = {
    {"erode_depth", &tile_erode_params::erode_depth},
    {"erode_lower", &tile_erode_params::erode_lower},
    {"erode_upper", &tile_erode_params::erode_upper},
    {"erode_displacement", &tile_erode_params::erode_displacement},
    {"erode_radius", &tile_erode_params::erode_radius},
    {"erode_inner_depth", &tile_erode_params::erode_inner_depth},
    {"erode_inner_radius", &tile_erode_params::erode_inner_radius},
    {"erode_min_slope", &tile_erode_params::erode_min_slope},
    {"erode_max_slope", &tile_erode_params::erode_max_slope},
    {"erode_off_speed", &tile_erode_params::erode_off_speed},
    {"erode_on_speed", &tile_erode_params::erode_on_speed},
    {"erode_slip_lower", &tile_erode_params::erode_slip_lower},
    {"erode_slip_upper", &tile_erode_params::erode_slip_upper},
    {"erode_slip_base_scale", &tile_erode_params::erode_slip_base_scale},
    {"erode_slip_scale", &tile_erode_params::erode_slip_scale},
    {"erode_downhill_scale", &tile_erode_params::erode_downhill_scale},
};

// Roost settings are written as key=value in one token, so they are matched by prefix. The prefix
// must end in "=": this keeps "r=" from matching "randomize=", and roost_number drops that last
// character when it names the key in a warning.
struct roost_float_key {
    const char* prefix;
    float roost_params::*field;
};

constexpr roost_float_key roost_float_keys[] = {
    {"count=", &roost_params::count},
    {"dig=", &roost_params::dig},
    {"slip_threshold=", &roost_params::slip_threshold},
    {"slow_angle=", &roost_params::slow_angle},
    {"fast_angle=", &roost_params::fast_angle},
    {"slow_speed=", &roost_params::slow_speed},
    {"fast_speed=", &roost_params::fast_speed},
    {"size=", &roost_params::size},
    {"grow=", &roost_params::grow},
    {"drag=", &roost_params::drag},
    {"vscale=", &roost_params::vscale},
    {"randomize=", &roost_params::randomize},
};

struct roost_colour_key {
    const char* prefix;
    unsigned char roost_params::*field;
};

constexpr roost_colour_key roost_colour_keys[] = {
    {"r=", &roost_params::r},
    {"g=", &roost_params::g},
    {"b=", &roost_params::b},
    {"a=", &roost_params::a},
};

// Kept apart from the colour keys because a fade is signed and is converted from seconds to ticks
// before it is stored.
struct roost_fade_key {
    const char* prefix;
    signed char roost_params::*field;
};

constexpr roost_fade_key roost_fade_keys[] = {
    {"fade_r=", &roost_params::fade_r},
    {"fade_g=", &roost_params::fade_g},
    {"fade_b=", &roost_params::fade_b},
    {"fade_a=", &roost_params::fade_a},
};

// Kind 0 marks the slot as unused until parse_roost_params or read_texturelist turns it on. The
// angles come to 90 degrees at the slow speed and 11.25 degrees at the fast one.
roost_params default_roost_params(unsigned int texture) {
    roost_params p{};
    p.kind = 0;
    p.texture = texture;
    p.count = 10.0f;
    p.dig = 1.0f;
    p.slip_threshold = 4.0f;
    p.slow_angle = std::numbers::pi_v<float> / 2.0f;
    p.fast_angle = std::numbers::pi_v<float> / 16.0f;
    p.slow_speed = 0.0f;
    p.fast_speed = 64.0f;
    p.size = 0.25f;
    p.grow = 4.0f;
    p.drag = 0.5f;
    p.vscale = 1.0f;
    p.randomize = 15.0f;
    p.r = p.g = p.b = p.a = 255;
    p.fade_r = p.fade_g = p.fade_b = 0;
    // Already a change per tick, so it is not multiplied by time_step as a "fade_a=" value from
    // the file is.
    p.fade_a = -2;
    return p;
}

tile_erode_params default_erode_params() {
    tile_erode_params e{};
    e.erode_depth = 1.0f;
    e.erode_lower = 50.0f;
    e.erode_upper = 150.0f;
    e.erode_displacement = 2.0f;
    e.erode_radius = 4.0f;
    e.erode_inner_depth = 0.125f;
    e.erode_inner_radius = 2.0f;
    e.erode_min_slope = -0.5f;
    e.erode_max_slope = 0.5f;
    e.erode_off_speed = 10.0f;
    e.erode_on_speed = 15.0f;
    e.erode_slip_lower = 0.0f;
    e.erode_slip_upper = 5.0f;
    e.erode_slip_base_scale = 1.0f;
    e.erode_slip_scale = 1.5f;
    e.erode_downhill_scale = 0.0f;
    // Left at 0 so that the first erode_limit statement fills slot 0; commit supplies the default
    // table if the count is still 0 by then.
    e.limit_count = 0;
    return e;
}

// Ruts stop growing one foot below the loaded ground.
void set_default_limit_table(tile_erode_params& e) {
    // Two points: both limits are 1 at depth 0 and both are 0 at depth 1. The depths ascend, as
    // read_erode_limit demands of points from the file.
    e.limit_depth[0] = 0.0f;
    e.limit_outer[0] = 1.0f;
    e.limit_inner[0] = 1.0f;
    e.limit_depth[1] = 1.0f;
    e.limit_outer[1] = 0.0f;
    e.limit_inner[1] = 0.0f;
    e.limit_count = 2;
}

bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_roost_separator(char c) {
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b';
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Up to count white-space separated numbers, read as scanf's "%f" reads
// them; how many were read.
int scan_floats(const char* text, float* out, int count) {
    // strtof skips leading white space and leaves end at text when it finds no number, which stops
    // the scan. "0.9 x 10" gives 1, and the entries of out from that index on are left unset, so
    // callers check the count before they use them all.
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        float value = std::strtof(text, &end);
        if (end == text) return k;
        out[k] = value;
        text = end;
    }
    return count;
}

// The low 8 bits of the number truncated toward zero, for any double.
unsigned char low_byte(double value) {
    // Wrapping before the cast matters because converting a double that does not fit an int is
    // undefined. 300 becomes 44; -2.5 truncates to -2 and becomes 254, which reads as -2 again in
    // a signed char. Infinity makes fmod return NaN, so it ends as 0 like NaN itself.
    double wrapped = std::fmod(std::trunc(value), 256.0);
    if (std::isnan(wrapped)) return 0;
    if (wrapped < 0.0) wrapped += 256.0;
    return static_cast<unsigned char>(static_cast<int>(wrapped));
}

// Next token of a roost line, rewritten in place: separators end it except
// inside double quotes, and the quotes themselves are dropped.
char* next_roost_token(char*& cursor) {
    while (*cursor && is_roost_separator(*cursor)) ++cursor;
    if (!*cursor) return nullptr;
    char* token = cursor;
    // out trails cursor or equals it, since dropped quotes only widen the gap, so writing cannot
    // overtake unread text. texture="my dirt.png" becomes the single token texture=my dirt.png.
    char* out = cursor;
    bool quoted = false;
    while (*cursor) {
        char c = *cursor++;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // The separator has been consumed already, so the terminator lands on it or before it and
        // the next call starts with the text after it. A quote left open takes the rest of the
        // line into this token.
        if (!quoted && is_roost_separator(c)) break;
        *out++ = c;
    }
    *out = '\0';
    return token;
}

// The number after a roost key, stored even when no digits were read.
double roost_number(const char* value, const char* prefix) {
    char* end = nullptr;
    double number = std::strtod(value, &end);
    // strtod gives 0 when it reads no digits, so "size=abc" warns and then sets the size to 0
    // instead of keeping the default.
    if (end == value) {
        std::string_view key(prefix, std::strlen(prefix) - 1);
        print_messagef("tileinfo warning: bad %.*s\n", static_cast<int>(key.size()), key.data());
    }
    return number;
}

// Applies one token to the slot being filled; the first key that matches ends the search. An
// unknown key is reported and leaves the slot as it was.
void parse_roost_token(roost_params& roost, const char* token) {
    if (starts_with(token, "texture=")) {
        char name[file_texture_name_bytes];
        // A name that data_name_from_file refuses sets the texture to 0; the default roost texture
        // is not kept.
        roost.texture = data_name_from_file(token + std::strlen("texture="), name) ? load_texture(name) : 0;
        return;
    }
    if (starts_with(token, "splash=")) {
        // A nonzero number changes the kind from dirt spray to splash, while "splash=0" leaves the
        // 1 that parse_roost_params has set.
        if (std::strtod(token + std::strlen("splash="), nullptr) != 0.0) roost.kind = 2;
        return;
    }
    for (const roost_float_key& key : roost_float_keys) {
        if (!starts_with(token, key.prefix)) continue;
        roost.*key.field = static_cast<float>(roost_number(token + std::strlen(key.prefix), key.prefix));
        return;
    }
    for (const roost_colour_key& key : roost_colour_keys) {
        if (!starts_with(token, key.prefix)) continue;
        roost.*key.field = low_byte(roost_number(token + std::strlen(key.prefix), key.prefix));
        return;
    }
    for (const roost_fade_key& key : roost_fade_keys) {
        if (!starts_with(token, key.prefix)) continue;
        // Written per second, applied per tick.
        double per_second = roost_number(token + std::strlen(key.prefix), key.prefix);
        // The product is truncated to a whole step, so a fade slower than 1 per tick becomes 0. A
        // product of -2.5 passes through low_byte as 254 and the cast makes it -2; one outside
        // -128 to 127 wraps.
        roost.*key.field = static_cast<signed char>(low_byte(per_second * time_step));
        return;
    }
    print_messagef("tileinfo warning: unknown roost parameter '%.40s'\n", token);
}

// Sorted by speed, ascending, points of equal speed in the file's order (a
// curve may step at a speed). An exchange sort would swap a smaller point
// past equal ones and turn them round, so each point is moved back past
// the faster points only.
template <typename Value>
void sort_curve_points(Value* values, float* speeds, int count) {
    // Only the first count entries move, so the speed 0 that ends a shorter curve stays behind its
    // points. With a count of 0 the default point is left alone.
    for (int q = 1; q < count; ++q)
        for (int p = q; p > 0 && speeds[p] < speeds[p - 1]; --p) {
            // Speed and value must move together. For rolling resistance the value is a pair, and
            // std::swap exchanges both of its numbers.
            std::swap(speeds[p], speeds[p - 1]);
            std::swap(values[p], values[p - 1]);
        }
}

// The texture name without a leading "@" and without any folder.
const char* base_name_of(const char* name) {
    // "@dirt/sand-grass-0110.png" gives "sand-grass-0110.png". The result points into name, so a
    // caller that keeps it longer than name must copy it.
    if (name[0] == '@') ++name;
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

char* copy_string(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(allocate_or_die(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The tile types read so far, with the base names the transition codes are
// worked out from once every type is known.
struct tile_reading {
    // The tables are written here as each type is committed, but tile_count and the transition
    // codes are set by finish, which must therefore run after the last commit.
    terrain& ground;
    int count = 0;
    char* base_names[max_tile_types] = {};

    explicit tile_reading(terrain& g) : ground(g) {}
    // The destructor frees the base names, so a copy would free the same strings a second time.
    tile_reading(const tile_reading&) = delete;
    tile_reading& operator=(const tile_reading&) = delete;

    ~tile_reading() {
        for (char* name : base_names) free_memory(name);
    }

    bool full() const { return count == max_tile_types; }

    // Stores the gathered type under the next index. There is no range check here: both readers
    // test full() before they take a line, and a line commits at most one type.
    void commit(tile_type& type) {
        int t = count++;
        ground.tile_textures[t] = type.texture;
        ground.tile_pixels[t] = type.pixels;
        ground.tile_widths[t] = type.width;
        ground.tile_heights[t] = type.height;
        // Points may come in any order in the file, but locate_on_curve needs ascending speeds, so
        // the sort has to happen before the tables are copied.
        sort_curve_points(type.friction, type.friction_speed, type.friction_count);
        sort_curve_points(type.roll_resist, type.roll_resist_speed, type.roll_resist_count);
        std::memcpy(ground.tile_friction[t], type.friction, sizeof type.friction);
        std::memcpy(ground.tile_friction_speed[t], type.friction_speed, sizeof type.friction_speed);
        std::memcpy(ground.tile_roll_resist[t], type.roll_resist, sizeof type.roll_resist);
        std::memcpy(ground.tile_roll_resist_speed[t], type.roll_resist_speed, sizeof type.roll_resist_speed);
        std::memcpy(ground.tile_roost[t], type.roost, sizeof type.roost);
        // Decided at commit, when all of the type's erode_limit statements have been seen; a
        // single accepted point keeps the default table out.
        if (type.erode.limit_count == 0) set_default_limit_table(type.erode);
        ground.tile_erode[t] = type.erode;
        base_names[t] = copy_string(base_name_of(type.name));
    }

    void finish() {
        ground.tile_count = count;
        std::span<const char* const> names(base_names, static_cast<size_t>(count));
        // A second pass is needed because a transition may name types that come later in the file.
        for (int t = 0; t < count; ++t) {
            int code = parse_tile_transition(base_names[t], names);
            // A plain tile is stored as a transition from itself to itself with mask 0: type 3
            // gets 0x030300. With at most 256 types an index fits its 8 bits.
            ground.tile_transitions[t] = code == -1 ? (t << 16 | t << 8) : code;
        }
    }
};

// A picture named in "tileinfo" is a data name; the one named in a
// "texturelist" line has its "@" already.
void load_tile_picture(const terrain& ground, tile_type& type, const char* name) {
    // Fills either pixels or texture, depending on the render method; the other keeps its default
    // from set_tile_defaults.
    if (ground.render_method == 1)
        load_image(name, type.pixels, type.width, type.height);
    else
        type.texture = load_texture(name);
}

void copy_name(tile_type& type, const char* name) {
    std::snprintf(type.name, sizeof type.name, "%s", name);
}

void read_friction(tile_type& type, const char* args) {
    if (type.friction_count == tile_curve_points) {
        print_message("tileinfo warning: too many friction points\n");
        return;
    }
    float v[2];
    if (scan_floats(args, v, 2) < 2) {
        print_message("tileinfo warning: bad friction parameters\n");
        return;
    }
    // Slot 0 already holds the default point while the count is 0, so the first accepted statement
    // replaces that default instead of adding to it.
    int k = type.friction_count++;
    // The comparison is written so that NaN fails it and becomes 0, as negative numbers do.
    type.friction[k] = v[0] > 0.0f ? v[0] : 0.0f;
    type.friction_speed[k] = v[1] > min_curve_speed ? v[1] : min_curve_speed;
}

void read_roll_resist(tile_type& type, const char* args) {
    if (type.roll_resist_count == tile_curve_points) {
        print_message("tileinfo warning: too many roll_resist points\n");
        return;
    }
    float v[3];
    // Checked before a slot is claimed, so a short statement leaves the curve unchanged.
    if (scan_floats(args, v, 3) < 3) {
        print_message("tileinfo warning: bad roll_resist parameters\n");
        return;
    }
    int k = type.roll_resist_count++;
    type.roll_resist[k][0] = v[0] > 0.0f ? v[0] : 0.0f;
    type.roll_resist[k][1] = v[1] > 0.0f ? v[1] : 0.0f;
    type.roll_resist_speed[k] = v[2] > min_curve_speed ? v[2] : min_curve_speed;
}

void read_erode_limit(tile_erode_params& e, const char* args) {
    // This must come before the values are read, because they are written to slot limit_count even
    // when the point is refused later.
    if (e.limit_count == erode_limit_points) {
        print_message("tileinfo warning: too many erode limits\n");
        return;
    }
    // The values land in the next slot before they are checked; a refused
    // point is overwritten by the next one.
    int k = e.limit_count;
    float v[3];
    int read = scan_floats(args, v, 3);
    float* slots[3] = {&e.limit_depth[k], &e.limit_outer[k], &e.limit_inner[k]};
    for (int i = 0; i < read; ++i) *slots[i] = v[i];
    if (read < 3) {
        print_message("tileinfo warning: bad erode_limit\n");
        return;
    }
    // The negated test refuses NaN as well as equal or smaller depths. After depths 0 and 0.5,
    // another 0.5 is refused and the count stays at 2. The first point may have any depth.
    if (k >= 1 && !(e.limit_depth[k] > e.limit_depth[k - 1])) {
        print_message("tileinfo warning: erode_limit depth <= prev depth\n");
        return;
    }
    e.limit_count += 1;
}

bool read_erode_scalar(tile_erode_params& e, const char* keyword, const char* args) {
    for (const erode_key& key : erode_keys) {
        if (std::strcmp(keyword, key.name) != 0) continue;
        float value;
        if (scan_floats(args, &value, 1) == 1)
            e.*key.field = value;
        else
            print_messagef("tileinfo warning: bad %s\n", key.name);
        // True means that the keyword was known, even if its number was bad; otherwise the caller
        // would report an unknown identifier as well. The field keeps its earlier value in that
        // case.
        return true;
    }
    return false;
}

void read_tileinfo_statement(tile_reading& reading, tile_type& type, const char* keyword, char* args) {
    if (std::strcmp(keyword, "addtile") == 0) {
        // "addtile" closes a type: the statements before it describe it, and the reset keeps them
        // from leaking into the next one. Statements after the last "addtile" are therefore
        // dropped.
        reading.commit(type);
        set_tile_defaults(type);
    } else if (std::strcmp(keyword, "texture") == 0) {
        char name[file_texture_name_bytes];
        if (data_name_from_file(args, name)) load_tile_picture(reading.ground, type, name);
        // The name is kept even when no picture could be loaded, because commit takes the base
        // name for the transition codes from it.
        copy_name(type, args);
    } else if (std::strcmp(keyword, "friction") == 0) {
        read_friction(type, args);
    } else if (std::strcmp(keyword, "roll_resist") == 0) {
        read_roll_resist(type, args);
    } else if (std::strcmp(keyword, "roost") == 0) {
        // parse_roost_params writes to slot roost_count without a check, so the limit has to be
        // enforced here.
        if (type.roost_count == tile_roost_slots)
            print_message("tileinfo warning: too many roost types\n");
        else
            parse_roost_params(type, args);
    } else if (std::strcmp(keyword, "erode_limit") == 0) {
        read_erode_limit(type.erode, args);
    } else if (!read_erode_scalar(type.erode, keyword, args)) {
        print_messagef("tileinfo warning: Unknown identifier '%.950s'\n", keyword);
    }
}

// Where a key falls on a curve of up to eight points sorted by speed and
// ended by the first speed 0: between points lower and upper, the given
// fraction of the way. Before the first point and beyond the last both are
// that point.
struct curve_spot {
    int lower;
    int upper;
    float fraction;
};

curve_spot locate_on_curve(const float* speeds, float key, bool squared) {
    // With squared set, the key is a squared speed and the points are squared to match, which
    // spares the caller a square root.
    auto at = [&](int i) { return squared ? speeds[i] * speeds[i] : speeds[i]; };
    int i = 0;
    while (i < tile_curve_points && speeds[i] != 0.0f && !(at(i) > key)) ++i;
    if (i == 0) return {0, 0, 0.0f};
    // The index is tested first, since a full curve of eight points has no speed 0 after it and
    // speeds[8] does not exist.
    if (i == tile_curve_points || speeds[i] == 0.0f) return {i - 1, i - 1, 0.0f};
    // The loop stopped at the first point above the key, so at(i) is greater than at(i - 1) and
    // the divisor is not zero. Where two points share a speed, a key at that speed starts from the
    // later one. Speeds 10 and 20 with key 15 give 0.5; squared, with key 250, they give 150 /
    // 300, also 0.5.
    float f = (key - at(i - 1)) / (at(i) - at(i - 1));
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    return {i - 1, i, f};
}

}  // namespace

// Resets every field, as the same record is reused for one type after another.
void set_tile_defaults(tile_type& type) {
    type.pixels = nullptr;
    type.friction_count = 0;
    type.roll_resist_count = 0;
    type.roost_count = 0;
    type.texture = 0;
    type.width = 0;
    type.height = 0;
    for (int k = 0; k < tile_curve_points; ++k) {
        type.friction[k] = 1.0f;
        // One point followed by speed 0 is a constant curve: friction 1 at any speed until the
        // file gives points of its own.
        type.friction_speed[k] = k == 0 ? 1.0f : 0.0f;
        type.roll_resist[k][0] = 5.0f;
        type.roll_resist[k][1] = 15.0f;
        type.roll_resist_speed[k] = k == 0 ? 1.0f : 0.0f;
    }
    type.name[0] = '\0';
    type.erode = default_erode_params();
    roost_params roost = default_roost_params(load_texture("@roost.png"));
    // All slots start from the same settings, so a roost line needs to name just what differs.
    for (roost_params& slot : type.roost) slot = roost;
}

int parse_roost_params(tile_type& type, char* text) {
    roost_params& roost = type.roost[type.roost_count];
    // Set before the tokens are read so that "splash=" can still change it to 2.
    roost.kind = 1;
    char* cursor = text;
    while (char* token = next_roost_token(cursor)) parse_roost_token(roost, token);
    // The slot counts as used even if some of its tokens were reported as bad.
    type.roost_count += 1;
    return 1;
}

namespace {

// Splits a tileinfo line in place into its keyword and arguments; false for
// a blank line.
bool split_statement(char* line, char*& keyword, char*& args) {
    char* p = line;
    while (*p && is_line_blank(*p)) ++p;
    if (!*p) return false;
    keyword = p;
    while (*p && !is_line_blank(*p)) ++p;
    // Only remembered here: ending the keyword now would stop the next loop at once and leave args
    // empty. When nothing follows the keyword, args starts at this same character and ends up as
    // an empty string.
    char* keyword_end = p;
    while (*p == ' ' || *p == '\t') ++p;
    args = p;
    args[std::strcspn(args, "\r\n")] = '\0';
    *keyword_end = '\0';
    return true;
}

// The pictures the "texture" statements name, decoded side by side before
// the statements load them one by one. Nothing is said here: a bad name is
// reported when its statement runs.
void preload_tile_pictures(const terrain& ground, const std::vector<std::string>& lines) {
    if (ground.render_method != 1) return;
    std::vector<std::string> names;
    hold_messages(true);
    for (const std::string& text : lines) {
        // The range runs one past end() to take in the terminator. A copy is needed because
        // split_statement cuts the line in place, and read_tileinfo still needs the original.
        std::vector<char> line(text.begin(), text.end() + 1);
        char *keyword, *args;
        char name[file_texture_name_bytes];
        if (split_statement(line.data(), keyword, args) && std::strcmp(keyword, "texture") == 0 &&
            data_name_from_file(args, name))
            names.emplace_back(name);
    }
    hold_messages(false);
    // The pointers are gathered after names is complete, since a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<const char*> list;
    for (const std::string& name : names) list.push_back(name.c_str());
    preload_images(list);
}

}  // namespace

int read_tileinfo(terrain& ground, file_stream* stream) {
    // All lines are held in memory first, so the pictures can be preloaded before any statement
    // runs.
    std::vector<std::string> lines;
    char line[tileinfo_line_bytes];
    while (read_file_line(stream, line)) lines.emplace_back(line);
    preload_tile_pictures(ground, lines);
    tile_reading reading(ground);
    tile_type type;
    set_tile_defaults(type);
    // Reading stops once the last free type is committed; the remaining lines are ignored without
    // a message.
    for (std::size_t k = 0; k < lines.size() && !reading.full(); ++k) {
        show_loading_progress("Loading tileinfo");
        std::snprintf(line, sizeof line, "%s", lines[k].c_str());
        char *keyword, *args;
        if (split_statement(line, keyword, args)) read_tileinfo_statement(reading, type, keyword, args);
    }
    reading.finish();
    return 1;
}

int read_texturelist(terrain& ground, file_stream* stream) {
    tile_reading reading(ground);
    tile_type type;
    char line[texturelist_line_bytes];
    while (!reading.full() && read_file_line(stream, line)) {
        char* p = line;
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) continue;
        // Friction, rolling resistance at zero and at full depth, then the
        // name; a line without the three numbers is all name.
        float numbers[3];
        // "%n" stores how many characters were read and is not counted in sscanf's result, so 3
        // still means three numbers. The blank before it skips up to the name: "0.9 5 15 dirt.png"
        // gives 9.
        int consumed = 0;
        char* name = p;
        if (std::sscanf(p, "%f %f %f %n", &numbers[0], &numbers[1], &numbers[2], &consumed) == 3) {
            name = p + consumed;
        } else {
            // All three are set again, because a line that starts with one or two numbers has
            // already filled part of the array.
            numbers[0] = 1.0f;
            numbers[1] = 5.0f;
            numbers[2] = 15.0f;
        }
        size_t length = std::strlen(name);
        // The newline goes first, which exposes the carriage return of a "\r\n" ending to the next
        // test.
        if (length > 0 && name[length - 1] == '\n') name[--length] = '\0';
        if (length > 0 && name[length - 1] == '\r') name[--length] = '\0';

        set_tile_defaults(type);
        // The point counts stay 0, so commit sorts nothing and the default speeds remain: each
        // line describes constant curves.
        for (int k = 0; k < tile_curve_points; ++k) {
            type.friction[k] = numbers[0];
            type.roll_resist[k][0] = numbers[1];
            type.roll_resist[k][1] = numbers[2];
        }
        type.roost[0].kind = 1;  // the built-in dirt spray
        // One byte more than the line buffer, so the added "@" fits even before the longest name.
        char data_name[1 + texturelist_line_bytes];
        std::snprintf(data_name, sizeof data_name, "@%s", name);
        load_tile_picture(ground, type, data_name);
        copy_name(type, name);
        reading.commit(type);
    }
    reading.finish();
    return 1;
}

int parse_tile_transition(const char* name, std::span<const char* const> names) {
    // The index of the first type whose base name up to its first "." is part.
    auto find_type = [&](std::string_view part) {
        for (size_t k = 0; k < names.size(); ++k) {
            std::string_view stem(names[k]);
            // A name without a "." is used whole, because substr accepts npos as its length.
            stem = stem.substr(0, stem.find('.'));
            if (stem == part) return static_cast<int>(k);
        }
        return -1;
    };
    const char* dash = std::strchr(name, '-');
    if (!dash) return -1;
    int a = find_type(std::string_view(name, static_cast<size_t>(dash - name)));
    if (a < 0) return -1;
    const char* rest = dash + 1;
    // "sand-alt2.png" is another look of sand, so it gets sand's index on both sides with mask 0.
    // Reading rest[3] is within the string, as the prefix test has matched three characters.
    if (starts_with(rest, "alt") && std::isdigit(static_cast<unsigned char>(rest[3]))) return a << 16 | a << 8;
    const char* second_dash = std::strchr(rest, '-');
    size_t second_length = second_dash ? static_cast<size_t>(second_dash - rest) : std::strlen(rest);
    // A second part that names no type makes the tile a plain one of its own.
    int b = find_type(std::string_view(rest, second_length));
    if (b < 0) return -1;
    int code = a << 16 | b << 8;
    if (!second_dash) return code;
    int mask = 0;
    for (int k = 1; k <= 4; ++k) {
        char c = second_dash[k];
        // The terminator is not a digit either, so a short name stops here before anything beyond
        // it is read. An incomplete mask is dropped whole and the code keeps mask 0.
        if (c != '0' && c != '1') return code;
        // The first digit ends up as the highest of the four bits: with a = 2 and b = 5, "0110"
        // gives 6 and the code 0x020506.
        mask = mask << 1 | (c - '0');
    }
    return code | mask;
}

float get_tile_friction(const terrain& ground, int type, float speed_squared) {
    const float* coefficients = ground.tile_friction[type];
    curve_spot spot = locate_on_curve(ground.tile_friction_speed[type], speed_squared, true);
    float low = coefficients[spot.lower];
    // With friction 1.0 at speed 10 and 0.6 at speed 20, a squared speed of 250 lies halfway from
    // 100 to 400 and gives 0.8. Outside the curve both indices are equal and the difference is 0.
    return low + (coefficients[spot.upper] - low) * spot.fraction;
}

void get_tile_roll_resist(const terrain& ground, int type, float speed, float& at_zero, float& at_full) {
    const float (*pairs)[2] = ground.tile_roll_resist[type];
    // The speed itself is the key here, not its square. One spot serves both numbers of the pair:
    // halfway between (5, 15) and (7, 19) the results are 6 and 17.
    curve_spot spot = locate_on_curve(ground.tile_roll_resist_speed[type], speed, false);
    at_zero = pairs[spot.lower][0] + (pairs[spot.upper][0] - pairs[spot.lower][0]) * spot.fraction;
    at_full = pairs[spot.lower][1] + (pairs[spot.upper][1] - pairs[spot.lower][1]) * spot.fraction;
}
