// The rider setup keys in their file order, the stability table, the bike
// graphics prefixes and the setup files.
#include "game/rider_setup.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/messages.h"
#include "game/config.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "present/skin_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Turns key=value lines into the rider's options and writes the same options out again. The key
// tables pair a file key with an option object or with an index into an option array, and a hash
// map built from them on first use leads apply_setup_key to the right setter. read_setup_file and
// write_setup_file check the name, then hand apply_setup_key and write_setup to the settings file
// functions as callbacks. The options are shared global state, so the order of lines counts: a
// bike or stability line resets values that later lines refine.
struct choice_key {
    const char* key;
    menu_choice* choice;
};
// The skin keys.
const choice_key skin_keys[4] = {
    {"rider_texture", &opt_gear[0]},
    {"head_texture", &opt_gear[1]},
    {"bike_texture", &opt_bike_graphics},
    {"wheel_texture", &opt_wheel_graphics},
};

// The index here is also the index into stability_options and the row of stability_table, so the
// three must be reordered together. With fewer strings than stability_option_count the tail would
// be null pointers, and find_setup_key would build a string_view from them.
const char* const stability_keys[stability_option_count] = {
    "leveling", "roll_damping", "roll_limit_angle", "roll_limit_factor", "steering_damping",
    "steering_strength", "max_steering_force", "direct_steering", "slow_damping_speed", "slow_damping_factor",
    "land_damping_falloff", "land_damping_factor", "full_lock_speed", "restricted_lock_speed", "restricted_lock",
};

// The riding aids in file order, which is not the screen's.
struct aid_key {
    const char* key;
    // Index into bike_setup_choices.
    int aid;
};
// Row order decides the order of the written lines and nothing else, since a look-up yields the
// row number and takes the aid from that row.
const aid_key aid_keys[setup_choice_count] = {
    {"arcade", aid_arcade_physics},        {"front_brake", aid_front_brake},
    {"rear_brake", aid_rear_brake},        {"stop_wheelies", aid_stop_wheelies},
    {"auto_shift", aid_automatic_shifting}, {"auto_dab", aid_dab_when_stopped},
    {"auto_align", aid_realign_after_fall}, {"sticky_dab", aid_sticky_sit_dab},
    {"reverse_steering", aid_reversed_steering}, {"lean_indicator", aid_lean_indicator},
};

struct number_key {
    const char* key;
    // Index into bike_setup_options. The key's wording need not match the option's: brake_torque
    // sets the front brake.
    int option;
};
const number_key number_keys[setup_option_count] = {
    {"auto_clutch_rpms", setup_auto_clutch_rpm},
    {"brake_torque", setup_front_brake_torque},
    {"rear_brake_torque", setup_rear_brake_torque},
    {"max_dab_speed", setup_max_dab_speed},
    {"front_sprocket_adjustment", setup_countershaft_sprocket},
    {"rear_sprocket_adjustment", setup_rear_sprocket},
    {"fork_compression_adjustment", setup_fork_hs_compression},
    {"fork_slow_compression_adjustment", setup_fork_ls_compression},
    {"fork_rebound_adjustment", setup_fork_hs_rebound},
    {"fork_slow_rebound_adjustment", setup_fork_ls_rebound},
    {"fork_spring_rate_adjustment", setup_fork_spring_rate},
    {"fork_preload_adjustment", setup_fork_preload},
    {"fork_oil_level_adjustment", setup_fork_oil_level},
    {"shock_compression_adjustment", setup_shock_hs_compression},
    {"shock_slow_compression_adjustment", setup_shock_ls_compression},
    {"shock_rebound_adjustment", setup_shock_hs_rebound},
    {"shock_slow_rebound_adjustment", setup_shock_ls_rebound},
    {"shock_spring_rate_adjustment", setup_shock_spring_rate},
    {"shock_preload_adjustment", setup_shock_preload},
    {"rider_yspring", setup_rider_vertical_spring},
    {"rider_ydamping", setup_rider_vertical_damping},
    {"rider_zspring", setup_rider_forward_spring},
    {"rider_zdamping", setup_rider_forward_damping},
    {"rider_mass_distribution", setup_rider_mass_distribution},
};

// Columns for Stability 0, 20, 40, 60, 80 and 100, by stability option.
constexpr double stability_table[stability_option_count][6] = {
    {20, 20, 20, 20, 20, 20},           // Leveling
    {40, 50, 60, 70, 75, 80},           // Roll Damping
    {90, 45, 45, 45, 45, 45},           // Roll Limit Angle
    {0, 5, 10, 32, 32, 32},             // Roll Limit Factor
    {45, 45, 45, 45, 50, 60},           // Steering Damping
    {75, 75, 75, 75, 75, 75},           // Steering Strength
    {400, 400, 400, 400, 400, 400},     // Max Steering Force
    {1, 1, 1, 1, 1, 0.125},             // Direct Steering
    {40, 40, 40, 40, 40, 40},           // Slow Damping Speed
    {1, 1, 1.5, 2, 2, 2},               // Slow Damping Factor
    {0, 0.125, 0.25, 0.25, 0.25, 0.25}, // Landing Damping Falloff
    {1, 1.5, 2, 2, 2, 2},               // Landing Damping Factor
    {10, 10, 10, 10, 10, 10},           // Full Lock Speed
    {50, 50, 50, 50, 50, 50},           // Restricted Lock Speed
    {45, 15, 10, 5, 2.5, 1},            // Restricted Lock Angle
};

// The texture-name prefix that lists each bike model's graphics sets.
struct graphics_prefix {
    const char* bike;
    // Models may share a prefix: 450trf(2017) and 450trf(2016) both use 450trfv2016-, and rs50hx
    // uses the sets of hx125.
    const char* prefix;
};
// A new bike model needs its row here. With fewer rows than bike_model_count the tail would hold
// null names, which bike_graphics_prefix would pass to strcmp.
const graphics_prefix graphics_prefixes[bike_model_count] = {
    {"450trf(2017)", "450trfv2016-"},
    {"hxf450(2017)", "hxf450v2017-"},
    {"nc450(2017)", "nc450v2016-"},
    {"lx450f(2017)", "lx450fv2016-"},
    {"spz450(2017)", "spz450-"},
    {"vr450f(2017)", "vr450fv2014-"},
    {"450trf(2016)", "450trfv2016-"},
    {"hxf450(2016)", "hxf450v2013-"},
    {"lx450f(2016)", "lx450fv2016-"},
    {"spz450(2016)", "spz450-"},
    {"vr450f(2016)", "vr450fv2014-"},
    {"450trf(2013)", "450trfv2013-"},
    {"hxf450(2013)", "hxf450v2013-"},
    {"lx450f(2013)", "lx450f-"},
    {"spz450(2013)", "spz450-"},
    {"vr450f(2013)", "vr450f-"},
    {"450trf(2011)", "450trf-"},
    {"hxf450(2011)", "hxf450-"},
    {"lx450f(2011)", "lx450f-"},
    {"spz450(2011)", "spz450-"},
    {"vr450f(2011)", "vr450f-"},
    {"350trf(2017)", "350trfv2016-"},
    {"350trf(2013)", "350trfv2013-"},
    {"350trf(2011)", "350trf-"},
    {"250tr(2012)", "250tr-"},
    {"hx250(2007)", "hx250-"},
    {"lx250(2006)", "lx250-"},
    {"sp250(2008)", "sp250-"},
    {"vr250(2012)", "vr250-"},
    {"250trf(2017)", "250trfv2016-"},
    {"hxf250(2017)", "hxf250v2014-"},
    {"nc250(2017)", "nc250v2016-"},
    {"lx250f(2017)", "lx250fv2017-"},
    {"spz250(2017)", "spz250v2010-"},
    {"vr250f(2017)", "vr250fv2014-"},
    {"250trf(2016)", "250trfv2016-"},
    {"hxf250(2016)", "hxf250v2014-"},
    {"lx250f(2016)", "lx250fv2013-"},
    {"spz250(2016)", "spz250v2010-"},
    {"vr250f(2016)", "vr250fv2014-"},
    {"250trf(2013)", "250trfv2013-"},
    {"hxf250(2013)", "hxf250v2010-"},
    {"lx250f(2013)", "lx250fv2013-"},
    {"spz250(2013)", "spz250v2010-"},
    {"vr250f(2013)", "vr250fv2010-"},
    {"250trf(2009)", "250trf-"},
    {"hxf250(2009)", "hxf250-"},
    {"lx250f(2009)", "lx250f-"},
    {"spz250(2009)", "spz250-"},
    {"vr250f(2009)", "vr250f-"},
    {"hxf250(2008)", "hxf250-"},
    {"lx250f(2008)", "lx250f-"},
    {"spz250(2008)", "spz250-"},
    {"vr250f(2008)", "vr250f-"},
    {"hxf250(2007)", "hxf250-"},
    {"lx250f(2007)", "lx250f-"},
    {"spz250(2007)", "spz250-"},
    {"vr250f(2007)", "vr250f-"},
    {"vr250f_se(2006)", "vr250f_se-"},
    {"125tr", "125tr-"},
    {"hx125", "hx125-"},
    {"lx125", "lx125-"},
    {"sp125", "sp125-"},
    {"vr125", "vr125-"},
    {"rs50hx", "hx125-"},
    {"rs50lx", "lx125-"},
    {"rs50sp", "sp125-"},
    {"rs50vr", "vr125-"},
};

// Passed to write_settings_file as the callback that produces the content: the setup lines and
// nothing more.
void write_setup(file_stream* f) { write_rider_setup(f); }

// "@setups/<name>", or empty after the refusal's message.
std::string setup_file_name(const char* name) {
    // Null is tested first because the other tests read the text. The slash test is a rule of its
    // own: a setup lies directly in the folder, so "a/b" is refused whatever is_safe_data_name
    // says of it.
    if (!name || !is_safe_data_name(name) || std::strchr(name, '/')) {
        report_unsafe_data_name(name ? name : "");
        return {};
    }
    return std::string("@setups/") + name;
}

// Every setup key with what it sets, found in one hash look-up: each line of
// "@config" comes here first, and most are no setup key.
struct setup_key {
    // kind selects the branch in apply_setup_key; index is the row in the table that belongs to
    // that kind, and stays 0 for the four kinds that have a single key.
    enum kind_t : unsigned char { bike, name, number, skin, stability, stability_option, aid, number_option } kind;
    int index;
};

// Returns null when the key is no setup key. The map is filled on the first call and not changed
// afterwards, so the returned pointer stays valid; its string_view keys refer to string literals,
// which outlive it. The key itself must not be null.
const setup_key* find_setup_key(const char* key) {
    static const std::unordered_map<std::string_view, setup_key> keys = [] {
        std::unordered_map<std::string_view, setup_key> m;
        m.emplace("bike", setup_key{setup_key::bike, 0});
        m.emplace("name", setup_key{setup_key::name, 0});
        m.emplace("number", setup_key{setup_key::number, 0});
        // The stored i must be the index apply_setup_key later uses on the same table. emplace
        // keeps the first entry of a repeated key, so a name used again in a later table would
        // never be reached.
        for (int i = 0; i < int(std::size(skin_keys)); ++i) m.emplace(skin_keys[i].key, setup_key{setup_key::skin, i});
        m.emplace("stability", setup_key{setup_key::stability, 0});
        for (int i = 0; i < stability_option_count; ++i)
            m.emplace(stability_keys[i], setup_key{setup_key::stability_option, i});
        for (int i = 0; i < setup_choice_count; ++i) m.emplace(aid_keys[i].key, setup_key{setup_key::aid, i});
        for (int i = 0; i < setup_option_count; ++i)
            m.emplace(number_keys[i].key, setup_key{setup_key::number_option, i});
        return m;
    }();
    const auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

}  // namespace

// The comma expressions below run the setter, discard its result and return 1, because a key with
// a refused value is still a setup key and must not be taken for somebody else's.
int apply_setup_key(const char* key, const char* value) {
    const setup_key* k = find_setup_key(key);
    if (!k) return 0;
    switch (k->kind) {
    case setup_key::bike:
        // The graphics list depends on the chosen bike, so it is rebuilt after the choice. A
        // bike_texture line has to follow the bike line, or the rebuild replaces its choice with
        // the first set.
        set_choice_by_name(opt_bike, current_bike_name(value));
        refresh_bike_graphics();
        return 1;
    case setup_key::name: return set_text_field(opt_name, value), 1;
    case setup_key::number: return set_text_field(opt_number, value), 1;
    case setup_key::skin: return set_choice_by_name(*skin_keys[k->index].choice, value), 1;
    case setup_key::stability:
        set_slider_from_string(opt_stability, value);
        // This overwrites the fifteen stability values together, so lines for single values last
        // only when they come after it. The cast drops a fraction: 47.5 is applied as 47.
        apply_stability_level(int(opt_stability.value));
        return 1;
    case setup_key::stability_option: return set_slider_from_string(stability_options[k->index], value), 1;
    // Two look-ups: index is a row of aid_keys, and that row's aid is the position in
    // bike_setup_choices. For auto_shift, row 4 leads to aid_automatic_shifting.
    case setup_key::aid: return set_choice_by_name(*bike_setup_choices[aid_keys[k->index].aid], value), 1;
    case setup_key::number_option:
        return set_slider_from_string(bike_setup_options[number_keys[k->index].option], value), 1;
    }
    return 0;
}

// The lines add up as 3 + 4 + 1 + 15 + 10 + 24 = 57, which is setup_key_count. The bike goes first
// because applying it resets the graphics choice that bike_texture then restores.
void write_rider_setup(file_stream* f) {
    print_to_file(f, "bike=%s\n", choice_text(opt_bike));
    print_to_file(f, "name=%s\n", opt_name.text);
    print_to_file(f, "number=%s\n", opt_number.text);
    for (const choice_key& k : skin_keys) print_to_file(f, "%s=%s\n", k.key, choice_text(*k.choice));
    // Must come before the fifteen single values: applying it recalculates them, so written last
    // it would wipe out values tuned one by one.
    write_slider_line(f, "stability", opt_stability);
    for (int i = 0; i < stability_option_count; ++i) write_slider_line(f, stability_keys[i], stability_options[i]);
    for (const aid_key& k : aid_keys) print_to_file(f, "%s=%s\n", k.key, choice_text(*bike_setup_choices[k.aid]));
    for (const number_key& k : number_keys) write_slider_line(f, k.key, bike_setup_options[k.option]);
}

int apply_stability_level(int stability) {
    // The table's columns are 20 apart, so stability times 0.05 is a position among them: 50 gives
    // 2.5. Values outside 0 to 100 are held at the first or last column.
    const float x = std::clamp(float(stability) * 5 * 0.01f, 0.0f, 5.0f);
    // Capped at 4 because the loop also reads column level + 1 and a row has six. At 100, x is 5,
    // level 4 and f 1, which lands on the last column.
    const int level = std::clamp(int(std::floor(x)), 0, 4);
    const float f = x - float(level);
    for (int i = 0; i < stability_option_count; ++i) {
        const double* row = stability_table[i];
        // At 50, level is 2 and f is 0.5: Roll Damping becomes 60 + (70 - 60) * 0.5 = 65, and
        // Restricted Lock Angle 10 + (5 - 10) * 0.5 = 7.5.
        stability_options[i].value = row[level] + (row[level + 1] - row[level]) * f;
    }
    return level;
}

// Matches by model name, so the table need not follow the order of opt_bike. An index out of
// range, a missing name list or a model without a row gives an empty string, never null.
const char* bike_graphics_prefix(int bike_index) {
    if (bike_index < 0 || bike_index >= opt_bike.count || !opt_bike.strings) return "";
    for (const graphics_prefix& g : graphics_prefixes)
        if (std::strcmp(g.bike, opt_bike.strings[bike_index]) == 0) return g.prefix;
    return "";
}

// Code that changes opt_bike has to call this afterwards, as apply_setup_key does, or the graphics
// choices stay those of the previous bike.
void refresh_bike_graphics() { list_bike_graphics_skins(); }

int read_setup_file(const char* name) {
    const std::string file = setup_file_name(name);
    // setup_file_name has already printed its message here, so a second one is not added.
    if (file.empty()) return 0;
    if (read_settings_file(file.c_str(), apply_setup_key)) return 1;
    print_messagef("Can't read setup '%s'", name);
    return 0;
}

int write_setup_file(const char* name) {
    const std::string file = setup_file_name(name);
    if (file.empty()) return 0;
    if (write_settings_file(file.c_str(), write_setup)) return 1;
    print_messagef("Can't write setup '%s'", name);
    return 0;
}
