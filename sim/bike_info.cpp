// The table of bike definitions, its lookup with fallback and the workshop
// unit conversions. The table is built at compile time from the values the
// five engine families share and a short tuning row per entry.
#include "sim/bike_info.h"

#include "core/messages.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Nine points of three floats fill 27 slots and five zeros pad the array to 32. Each pair lists
// the negative x side first. The array has static storage, which it needs because make_bike hands
// out a pointer to it and not a copy.
constexpr float skeleton_rest_pose[32] = {
    -1.456f, 0.875f, 0.01f, 1.456f, 0.875f, 0.01f,   // elbows
    -0.556f, 0.875f, 0.01f, 0.556f, 0.875f, 0.01f,   // shoulders
    -0.269f, -2.208f, 0.01f, 0.269f, -2.208f, 0.01f, // knees
    -0.269f, -0.88f, 0.01f, 0.269f, -0.88f, 0.01f,   // hips
    0.0f, -0.88f, 0.01f,                             // pelvis
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
};

// The enumerator order is the row order of family_table, since make_bike casts the value to an
// index. Move or add one only together with its row.
enum class family { four_stroke_450, two_stroke_250, four_stroke_250, two_stroke_125, two_stroke_50 };

// The rows of family_table fill these fields by position, so a field inserted or moved here
// silently shifts the later numbers in each row unless the rows change too.
struct family_values {
    float frame_mass, rider_mass, engine_inertia, drive_stiffness, drive_damping;
    float shift_down_rpm, shift_up_rpm, top_rpm;
    // Only the soft end of each spring range is kept. make_bike adds a fixed span for the stiff
    // end, the same for the five families.
    float fork_mass, fork_spring_min, swingarm_side_mass, shock_spring_min;
    float fork_hs_rebound, shock_hs_rebound;
};

// One row per enumerator of family, in the same order. The top rpm in the eighth column is a
// default that an entry may replace, and so is the engine inertia in the third.
constexpr family_values family_table[] = {
    {4.735f, 5.46875f, 0.0088501f, 7500, 0.75f, 6000, 10500, 12000, 0.703125f, 376.3026f, 0.5025f, 2486.2852f, 32, 650},
    {4.365625f, 5.46875f, 0.00683594f, 7500, 0.75f, 6000, 9000, 10500, 0.75375f, 322.5451f, 0.589375f, 2083.1038f, 30, 600},
    {4.24f, 4.6875f, 0.00488281f, 7500, 0.75f, 8000, 12500, 13250, 0.703125f, 335.9845f, 0.504375f, 2217.4976f, 30, 600},
    {3.65375f, 4.6875f, 0.00488281f, 7500, 0.75f, 9400, 12000, 12750, 0.739688f, 322.5451f, 0.541875f, 1814.3163f, 30, 600},
    {3.34125f, 4.6875f, 0.00119358f, 1200, 1.0f, 9400, 12000, 12750, 0.739688f, 309.1057f, 0.541875f, 1814.3163f, 30, 600},
};

struct gearing {
    float countershaft, sprocket, primary;
    float gears[6];
};

// Fills the sixth slot of a five-speed box. Any ratio of 0 or below means the gear is missing, so
// code that walks gear_ratios has to test the sign before using a value.
constexpr float none = -1.0f;

// Gearboxes by model line. No step between neighbouring gears is wider
// than the automatic shifting allows: an up-shift at the up-shift speed
// lands at least 2% above the down-shift speed, or the box would hunt.
constexpr gearing gear_450trf = {13, 48, 2.452f, {2.0f, 1.667f, 1.4f, 1.182f, 1.0f, none}};
constexpr gearing gear_hxf450 = {13, 49, 2.381f, {1.929f, 1.647f, 1.4f, 1.19f, 1.042f, none}};
constexpr gearing gear_nc450 = {13, 48, 2.36f, {1.875f, 1.6f, 1.368f, 1.174f, 1.0f, none}};
constexpr gearing gear_lx450f = {13, 50, 2.31f, {1.8f, 1.5f, 1.27f, 1.1f, 0.96f, none}};
constexpr gearing gear_spz450 = {13, 49, 2.4f, {1.923f, 1.6f, 1.368f, 1.15f, 1.0f, none}};
constexpr gearing gear_vr450f = {13, 49, 2.346f, {1.857f, 1.571f, 1.333f, 1.15f, 1.0f, none}};
// Used by rows of the 450 family, so its steps answer to that family's 10500 and 6000 rpm. First
// to second is 2.167 / 1.789 = 1.21, which drops 10500 rpm to about 8670, far above the down-shift
// speed.
constexpr gearing gear_350trf = {14, 51, 2.71f, {2.167f, 1.789f, 1.5f, 1.273f, 1.091f, none}};
constexpr gearing gear_250tr = {13, 50, 2.9f, {1.857f, 1.5f, 1.235f, 1.0f, 0.875f, none}};
constexpr gearing gear_hx250 = {13, 49, 3.0f, {1.8f, 1.471f, 1.211f, 1.0f, 0.8696f, none}};
constexpr gearing gear_lx250 = {13, 50, 2.88f, {1.786f, 1.45f, 1.2f, 1.0f, 0.88f, none}};
constexpr gearing gear_sp250 = {14, 50, 2.95f, {1.833f, 1.5f, 1.222f, 1.0f, 0.875f, none}};
constexpr gearing gear_vr250 = {14, 48, 3.05f, {1.769f, 1.45f, 1.2f, 1.0f, 0.87f, none}};
constexpr gearing gear_hxf250 = {13, 48, 3.3f, {2.417f, 1.938f, 1.562f, 1.333f, 1.158f, none}};
constexpr gearing gear_nc250 = {13, 49, 3.1f, {2.2f, 1.812f, 1.5f, 1.263f, 1.091f, none}};
constexpr gearing gear_lx250f = {13, 49, 3.304f, {2.357f, 1.833f, 1.5f, 1.227f, 1.043f, none}};
constexpr gearing gear_spz250 = {14, 48, 3.35f, {2.333f, 1.8f, 1.5f, 1.263f, 1.091f, none}};
constexpr gearing gear_vr250f = {13, 50, 3.353f, {2.143f, 1.75f, 1.444f, 1.222f, 1.042f, none}};
constexpr gearing gear_250trf = {14, 52, 3.32f, {2.214f, 1.812f, 1.5f, 1.3f, 1.136f, none}};
// From here on the boxes have six gears and close steps, because the 125 and 50 families shift up
// at 12000 rpm and down at 9400. That leaves room for a step of about 1.25 at most.
constexpr gearing gear_hx125 = {13, 50, 3.35f, {2.417f, 1.938f, 1.611f, 1.35f, 1.15f, 1.03f}};
constexpr gearing gear_lx125 = {13, 49, 3.3f, {2.36f, 1.9f, 1.56f, 1.333f, 1.174f, 1.045f}};
constexpr gearing gear_sp125 = {13, 51, 3.4f, {2.4f, 1.929f, 1.6f, 1.35f, 1.182f, 1.074f}};
constexpr gearing gear_vr125 = {13, 48, 3.368f, {2.385f, 1.933f, 1.588f, 1.353f, 1.2f, 1.095f}};
constexpr gearing gear_125tr = {13, 49, 3.35f, {2.39f, 1.917f, 1.6f, 1.333f, 1.167f, 1.059f}};
constexpr gearing gear_rs50hx = {12, 54, 3.7f, {2.27f, 1.83f, 1.48f, 1.19f, 1.04f, 0.95f}};
// Third to fourth is 1.5 / 1.2 = 1.25, right at the limit: 12000 rpm falls to 9600, and 2% above
// the 9400 down-shift speed is 9588. Widening this step even slightly breaks the rule above.
constexpr gearing gear_rs50lx = {12, 53, 3.75f, {2.31f, 1.86f, 1.5f, 1.2f, 1.05f, 0.96f}};
constexpr gearing gear_rs50sp = {12, 56, 3.65f, {2.31f, 1.86f, 1.5f, 1.21f, 1.05f, 0.95f}};
constexpr gearing gear_rs50vr = {12, 55, 3.714f, {2.3f, 1.85f, 1.5f, 1.2f, 1.045f, 0.9565f}};

// Builds the 23 names of bike_part_files by position, so the order here must follow that struct. P
// has to be a string literal, because adjacent literals are joined: "vr250f" gives
// "@vr250f_frame.zq". Shapes, wheels and rider files are common to the entries; SKIN is separate
// so that an entry can reuse another bike's models under its own skin.
#define BIKE_PARTS(P, SKIN)                                                                                    \
    {"@" P "_frame.zq",     "@generic_frame.shp", SKIN,                   "@" P "_fork_upper.zq",              \
     "@generic_fork_upper.shp", "@" P "_fork_lower.zq", "@generic_fork_lower.shp", "@" P "_swingarm.zq",       \
     "@generic_swingarm.shp", "@front_wheel.zq",    "@front_wheel.shp",   "@rear_wheel.zq",                   \
     "@rear_wheel.shp",     "@wheels.png",        "@rider_head.zq",       "@rider_head.png",                   \
     "@rider_body.zq",      "@rider_body_fp.zq",  "@generic_rider.shp",   "@rider_body.png",                   \
     "@" P "_side_plates.zq", "@" P "_front_plate.zq", "@rider_plate.zq"}
// The usual case, where the skin carries the same name as the models: PARTS("hx125") uses
// "@hx125.png".
#define PARTS(P) BIKE_PARTS(P, "@" P ".png")

// One row of the table: what sets an entry apart from its family.
struct entry {
    // Lookups compare this text exactly, and the fallback searches inside it, so renaming an entry
    // can change which bike an unknown name resolves to.
    const char* name;
    // Independent of kind: 350trf(2017) is in class "250f" but takes its masses, springs and shift
    // speeds from the 450 family.
    const char* engine_class;
    family kind;
    // Must not be null, since make_bike reads through it without a test.
    const gearing* gears;
    float peak_torque;   // full-throttle peak, lbf ft
    // Should lie above entry 4 and before the last step ahead of the zero entry. full_throttle
    // tests the rise first, so a later peak would swallow the halved step and the zero.
    int peak_entry;      // at peak_entry * 500 rpm
    float top_rpm;       // 0: the family's
    float engine_inertia;  // 0: the family's
    bike_part_files parts;
};

constexpr family f450 = family::four_stroke_450, t250 = family::two_stroke_250, f250 = family::four_stroke_250,
                 t125 = family::two_stroke_125, t50 = family::two_stroke_50;
// The 350trf rows belong to the 450 family, and this takes the place of that family's 0.0088501.
constexpr float trf350_inertia = 0.00683594f;

// The order is significant: it is the order of bike_info_list, the first match wins in the
// fallback, and row 0 is the last resort. The row count must equal bike_info_count. An extra row
// does not compile, and a missing one leaves a null gears pointer that stops the compile-time
// build of the table.
constexpr entry entries[bike_info_count] = {
    {"450trf(2017)", "450f", f450, &gear_450trf, 34.0f, 15, 0, 0, PARTS("450trfv2016")},
    {"hxf450(2017)", "450f", f450, &gear_hxf450, 33.8f, 15, 0, 0, PARTS("hxf450v2017")},
    {"nc450(2017)", "450f", f450, &gear_nc450, 33.5f, 14, 0, 0, PARTS("nc450v2016")},
    {"lx450f(2017)", "450f", f450, &gear_lx450f, 33.6f, 15, 0, 0, PARTS("lx450fv2016")},
    {"spz450(2017)", "450f", f450, &gear_spz450, 33.2f, 14, 0, 0, PARTS("spz450")},
    {"vr450f(2017)", "450f", f450, &gear_vr450f, 33.9f, 14, 0, 0, PARTS("vr450fv2014")},
    {"350trf(2017)", "250f", f450, &gear_350trf, 26.8f, 18, 0, trf350_inertia, PARTS("350trfv2016")},
    {"450trf(2016)", "450f", f450, &gear_450trf, 33.7f, 15, 0, 0, PARTS("450trfv2016")},
    {"hxf450(2016)", "450f", f450, &gear_hxf450, 33.4f, 15, 0, 0, PARTS("hxf450v2013")},
    {"lx450f(2016)", "450f", f450, &gear_lx450f, 33.4f, 15, 0, 0, PARTS("lx450fv2016")},
    {"spz450(2016)", "450f", f450, &gear_spz450, 33.0f, 14, 0, 0, PARTS("spz450")},
    {"vr450f(2016)", "450f", f450, &gear_vr450f, 33.6f, 14, 0, 0, PARTS("vr450fv2014")},
    {"hxf450(2013)", "450f", f450, &gear_hxf450, 32.9f, 15, 0, 0, PARTS("hxf450v2013")},
    {"lx450f(2013)", "450f", f450, &gear_lx450f, 32.8f, 15, 0, 0, PARTS("lx450f")},
    {"spz450(2013)", "450f", f450, &gear_spz450, 32.6f, 14, 0, 0, PARTS("spz450")},
    {"vr450f(2013)", "450f", f450, &gear_vr450f, 33.0f, 14, 0, 0, PARTS("vr450f")},
    {"450trf(2013)", "450f", f450, &gear_450trf, 33.1f, 15, 0, 0, PARTS("450trfv2013")},
    {"350trf(2013)", "250f", f450, &gear_350trf, 26.3f, 18, 0, trf350_inertia, PARTS("350trfv2013")},
    {"hxf450(2011)", "450f", f450, &gear_hxf450, 32.4f, 15, 0, 0, PARTS("hxf450")},
    {"lx450f(2011)", "450f", f450, &gear_lx450f, 32.3f, 15, 0, 0, PARTS("lx450f")},
    {"spz450(2011)", "450f", f450, &gear_spz450, 32.1f, 14, 0, 0, PARTS("spz450")},
    {"vr450f(2011)", "450f", f450, &gear_vr450f, 32.5f, 14, 0, 0, PARTS("vr450f")},
    {"450trf(2011)", "450f", f450, &gear_450trf, 32.6f, 15, 0, 0, PARTS("450trf")},
    {"350trf(2011)", "450f", f450, &gear_350trf, 25.9f, 18, 0, trf350_inertia, PARTS("350trf")},
    {"250tr(2012)", "250", t250, &gear_250tr, 27.5f, 15, 0, 0, PARTS("250tr")},
    {"hx250(2007)", "250", t250, &gear_hx250, 27.0f, 15, 0, 0, PARTS("hx250")},
    {"lx250(2006)", "250", t250, &gear_lx250, 26.6f, 15, 0, 0, PARTS("lx250")},
    {"sp250(2008)", "250", t250, &gear_sp250, 26.9f, 16, 0, 0, PARTS("sp250")},
    {"vr250(2012)", "250", t250, &gear_vr250, 27.2f, 15, 0, 0, PARTS("vr250")},
    {"hxf250(2017)", "250f", f250, &gear_hxf250, 19.2f, 18, 0, 0, PARTS("hxf250v2014")},
    {"nc250(2017)", "250f", f250, &gear_nc250, 19.0f, 18, 0, 0, PARTS("nc250v2016")},
    {"lx250f(2017)", "250f", f250, &gear_lx250f, 19.1f, 18, 0, 0, PARTS("lx250fv2017")},
    {"spz250(2017)", "250f", f250, &gear_spz250, 18.8f, 19, 0, 0, PARTS("spz250v2010")},
    {"vr250f(2017)", "250f", f250, &gear_vr250f, 19.3f, 18, 0, 0, PARTS("vr250fv2014")},
    {"250trf(2017)", "250f", f250, &gear_250trf, 19.2f, 19, 0, 0, PARTS("250trfv2016")},
    {"hxf250(2016)", "250f", f250, &gear_hxf250, 19.0f, 18, 0, 0, PARTS("hxf250v2014")},
    {"lx250f(2016)", "250f", f250, &gear_lx250f, 18.9f, 18, 0, 0, PARTS("lx250fv2013")},
    {"spz250(2016)", "250f", f250, &gear_spz250, 18.6f, 19, 0, 0, PARTS("spz250v2010")},
    {"vr250f(2016)", "250f", f250, &gear_vr250f, 19.1f, 18, 0, 0, PARTS("vr250fv2014")},
    {"250trf(2016)", "250f", f250, &gear_250trf, 19.0f, 19, 0, 0, PARTS("250trfv2016")},
    {"hxf250(2013)", "250f", f250, &gear_hxf250, 18.6f, 18, 0, 0, PARTS("hxf250v2010")},
    {"lx250f(2013)", "250f", f250, &gear_lx250f, 18.5f, 18, 0, 0, PARTS("lx250fv2013")},
    {"spz250(2013)", "250f", f250, &gear_spz250, 18.3f, 19, 0, 0, PARTS("spz250v2010")},
    {"vr250f(2013)", "250f", f250, &gear_vr250f, 18.7f, 18, 0, 0, PARTS("vr250fv2010")},
    {"250trf(2013)", "250f", f250, &gear_250trf, 18.6f, 19, 0, 0, PARTS("250trfv2013")},
    {"hxf250(2009)", "250f", f250, &gear_hxf250, 18.1f, 18, 0, 0, PARTS("hxf250")},
    {"lx250f(2009)", "250f", f250, &gear_lx250f, 18.0f, 18, 0, 0, PARTS("lx250f")},
    {"spz250(2009)", "250f", f250, &gear_spz250, 17.8f, 19, 0, 0, PARTS("spz250")},
    {"vr250f(2009)", "250f", f250, &gear_vr250f, 18.2f, 18, 0, 0, PARTS("vr250f")},
    {"250trf(2009)", "250f", f250, &gear_250trf, 18.0f, 19, 0, 0, PARTS("250trf")},
    {"hxf250(2008)", "250f", f250, &gear_hxf250, 17.9f, 18, 0, 0, PARTS("hxf250")},
    {"lx250f(2008)", "250f", f250, &gear_lx250f, 17.8f, 18, 0, 0, PARTS("lx250f")},
    {"spz250(2008)", "250f", f250, &gear_spz250, 17.6f, 19, 0, 0, PARTS("spz250")},
    {"vr250f(2008)", "250f", f250, &gear_vr250f, 18.0f, 18, 0, 0, PARTS("vr250f")},
    {"hx125", "125", t125, &gear_hx125, 15.6f, 20, 0, 0, PARTS("hx125")},
    {"lx125", "125", t125, &gear_lx125, 15.5f, 20, 0, 0, PARTS("lx125")},
    {"sp125", "125", t125, &gear_sp125, 15.7f, 22, 13750, 0, PARTS("sp125")},
    {"vr125", "125", t125, &gear_vr125, 15.9f, 20, 0, 0, PARTS("vr125")},
    {"125tr", "125", t125, &gear_125tr, 15.4f, 20, 0, 0, PARTS("125tr")},
    {"hxf250(2007)", "250f", f250, &gear_hxf250, 17.6f, 18, 0, 0, PARTS("hxf250")},
    {"lx250f(2007)", "250f", f250, &gear_lx250f, 17.5f, 18, 0, 0, PARTS("lx250f")},
    {"spz250(2007)", "250f", f250, &gear_spz250, 17.3f, 19, 0, 0, PARTS("spz250")},
    {"vr250f(2007)", "250f", f250, &gear_vr250f, 17.7f, 18, 0, 0, PARTS("vr250f")},
    {"vr250f_se(2006)", "250f", f250, &gear_vr250f, 17.9f, 18, 0, 0, BIKE_PARTS("vr250f", "@vr250f_se.png")},
    {"rs50hx", "50", t50, &gear_rs50hx, 4.25f, 19, 0, 0, PARTS("hx125")},
    {"rs50lx", "50", t50, &gear_rs50lx, 4.22f, 19, 0, 0, PARTS("lx125")},
    {"rs50sp", "50", t50, &gear_rs50sp, 4.28f, 21, 13750, 0, PARTS("sp125")},
    {"rs50vr", "50", t50, &gear_rs50vr, 4.31f, 19, 0, 0, PARTS("vr125")},
};

#undef PARTS
#undef BIKE_PARTS

// The measured full-throttle curve of 450trf(2017).
constexpr float full_throttle_450trf_2017[25] = {5,    5,    5,    5,    5,    6.56f, 8.12f, 9.68f, 11.2f,
                                                 12.8f, 14.4f, 27.9f, 30.3f, 31.7f, 33.6f, 34,    33.4f, 33.4f,
                                                 32.6f, 30.2f, 28.4f, 26.5f, 24.4f, 12.2f, 0};

// Entries 0 to 25, that is 0 to 12500 rpm. The engine still pushes below 1500 rpm, where the value
// is zero, and brakes above it. closed_throttle continues the curve past the end.
constexpr float closed_throttle_two_stroke_head[26] = {2,    2,    1,  0,     -1,    -1.2f, -1.4f, -1.6f, -1.8f,
                                                       -2,   -2.25f, -2.5f, -2.75f, -3, -3.33f, -3.67f, -4, -5,
                                                       -6,   -7,   -8, -9,    -10,   -10,   -11,   -11};

// Torque at k * 500 rpm with the throttle shut. Four-strokes use the short head and then lose 1
// for every two entries through integer division: entries 4 and 5 give -1, 6 and 7 give -2, and
// entry 49 gives -23.
constexpr float closed_throttle(family kind, int k) {
    if (kind == family::four_stroke_450 || kind == family::four_stroke_250) {
        constexpr float head[4] = {2, 2, 1, 0};
        return k < 4 ? head[k] : -static_cast<float>(1 + (k - 4) / 2);
    }
    // The tail carries on from the table's -11 in the same two-entry steps: entries 26 and 27 give
    // -12, 28 and 29 give -13.
    float value = k < 26 ? closed_throttle_two_stroke_head[k] : -static_cast<float>(12 + (k - 26) / 2);
    // Only the entries from 2000 rpm up are halved, so a 50 keeps the full low-speed push of the
    // larger two-strokes.
    if (kind == family::two_stroke_50 && k >= 4) value *= 0.5f;
    return value;
}

// A generic full-throttle curve: flat to 2000 rpm, easing up to the peak,
// easing off past it, the last step before the rev limit halving, zero at
// the first entry at or above the top rpm, and engine braking beyond.
constexpr float full_throttle(const entry& row, float top_rpm, int k) {
    // The measured curve is tied to the row by its name, so renaming that row would quietly switch
    // it to the generic curve. string_view is used because the comparison runs at compile time.
    if (row.kind == family::four_stroke_450 && std::string_view(row.name) == "450trf(2017)") {
        // The measured values end with 0 at entry 24, 12000 rpm. Braking then starts at -10 on
        // entry 25 and grows by 1 per entry.
        return k < 25 ? full_throttle_450trf_2017[k] : -static_cast<float>(10 + (k - 25));
    }
    // The 50s peak at little more than 4 lbf ft, so a base of 5 would lie above their peak and
    // turn the rise into a fall.
    const float base = row.kind == family::two_stroke_50 ? 1.0f : 5.0f;
    const float peak = row.peak_torque;
    const int p = row.peak_entry;
    // Rounds top_rpm / 500 up to a whole entry: 12000 gives 24 exactly, while 13250 gives 26 first
    // and then 27, because 26 * 500 is only 13000.
    int zero = static_cast<int>(top_rpm / 500.0f);
    if (static_cast<float>(zero) * 500.0f < top_rpm) zero += 1;
    if (k <= 4) return base;
    if (k <= p) {
        // t runs from 0 at entry 4 to 1 at the peak, and t * (2 - t) flattens out as it gets
        // there, so the curve has no kink at the top. For hxf450(2017), entry 10 has t = 6/11 and
        // gives 5 + 28.8 * 0.793, about 27.9.
        float t = static_cast<float>(k - 4) / static_cast<float>(p - 4);
        return base + (peak - base) * t * (2.0f - t);
    }
    if (k < zero - 1) {
        // t reaches 1 two entries before zero, where 70% of the peak is left: 33.8 becomes 23.66
        // at entry 22 for hxf450(2017).
        float t = static_cast<float>(k - p) / static_cast<float>(zero - 2 - p);
        return peak * (1.0f - 0.3f * t * t);
    }
    // Half of the 70% left at the entry before.
    if (k == zero - 1) return peak * 0.35f;
    if (k == zero) return 0.0f;
    // The measured bike's braking tail scaled by peak torque, with 34 as that bike's peak. For
    // rs50hx the zero entry is 26, so entry 27 gives -(4.25 / 34) * 10 = -1.25.
    return -(peak / 34.0f) * static_cast<float>(10 + (k - zero - 1));
}

// Merges three sources into one definition: constants common to the table, the family's values,
// and the row's own tuning. The result starts zeroed, so a field added to bike_info but not set
// here reads as 0 or null.
constexpr bike_info make_bike(const entry& row) {
    const family_values& f = family_table[static_cast<int>(row.kind)];
    bike_info b{};
    b.name = row.name;
    b.engine_class = row.engine_class;
    // Order of the values: centre, ring radius, tyre radius, tyre mass, hub radius, hub mass. The
    // tyre's outer radius is the ring plus the sphere, 1.1667 ft in front and 1.0833 ft at the
    // rear. With z pointing backward, the centres lie 6.0 - 1.11 = 4.89 ft apart.
    b.front_wheel = {{0, 1.09f, 1.11f}, 0.8333333f, 0.3333333f, 0.40625f, 0.5f, 0.15625f};
    b.rear_wheel = {{0, 1.04f, 6.0f}, 0.75f, 0.3333333f, 0.46875f, 0.5f, 0.3125f};
    // Held in local arrays first because an array member cannot be assigned as a whole; the loop
    // below copies them element by element.
    const float frame_position[3] = {0, 1.98f, 3.6f}, frame_size[3] = {0.8333333f, 1.6666667f, 1.6666667f};
    const float fork_upper[3] = {0, 2.9f, 2.16f}, fork_lower[3] = {0, 1.77f, 1.59f};
    const float swingarm[3] = {0, 1.34f, 4.99f}, pivot[3] = {0, 1.6f, 4.08f};
    const float rider_axis[3] = {0, 0.0833333f, 0.0833333f}, rider_position[3] = {0, 4.5f, 4.12f};
    const float torso[3] = {0, 0.808383f, -0.943369f};
    for (int i = 0; i < 3; ++i) {
        b.frame_position[i] = frame_position[i];
        b.frame_size[i] = frame_size[i];
        b.fork_upper_position[i] = fork_upper[i];
        b.fork_lower_position[i] = fork_lower[i];
        b.swingarm_position[i] = swingarm[i];
        b.swingarm_pivot[i] = pivot[i];
        b.rider_axis[i] = rider_axis[i];
        b.rider_position[i] = rider_position[i];
        b.torso_point[i] = torso[i];
    }
    b.frame_mass = f.frame_mass;
    b.fork_leg_spacing = 0.8333333f;
    b.fork_leg_length = 3.0f;
    b.fork_mass = f.fork_mass;
    b.fork_spring_rate_min = f.fork_spring_min;
    // The same span for each family: the 450s run from 376.3 to 913.9.
    b.fork_spring_rate_max = f.fork_spring_min + 537.575f;
    b.fork_preload_min = 0;
    b.fork_preload_max = 0.0833333f;
    // This range runs downward, so min is the larger number: setting 0 gives 127 mm and setting 1
    // gives 76.2 mm. Do not sort the two or assume min < max.
    b.fork_oil_level_min = 0.4166667f;
    b.fork_oil_level_max = 0.25f;
    b.fork_hs_compression = 60;
    b.fork_ls_compression = 60;
    b.fork_hs_rebound = f.fork_hs_rebound;
    b.fork_ls_rebound = 30;
    b.fork_travel = 1.0f;
    b.swingarm_side_mass = f.swingarm_side_mass;
    b.shock_spring_rate_min = f.shock_spring_min;
    b.shock_spring_rate_max = f.shock_spring_min + 2687.87f;
    b.shock_preload_min = 0;
    b.shock_preload_max = 0.3333333f;
    b.shock_hs_compression = 800;
    b.shock_ls_compression = 200;
    b.shock_hs_rebound = f.shock_hs_rebound;
    b.shock_ls_rebound = 150;
    b.linkage_mid = 0.283652f;
    b.linkage_end = 0.413386f;
    b.swingarm_travel = 0.530304f;
    b.linkage_split = 0.75f;
    b.linkage_slope[0] = 0.315039f;
    b.linkage_slope[1] = 0.460479f;
    b.linkage_slope[2] = 0.607049f;
    b.primary_ratio = row.gears->primary;
    b.countershaft_teeth = row.gears->countershaft;
    b.rear_sprocket_teeth = row.gears->sprocket;
    // Copies the six slots as they are, including the negative mark of a missing gear.
    for (int i = 0; i < 6; ++i) b.gear_ratios[i] = row.gears->gears[i];
    // A zero in the row means no value of its own, so an entry cannot ask for an inertia of 0.
    b.engine_inertia = row.engine_inertia > 0 ? row.engine_inertia : f.engine_inertia;
    b.drive_stiffness = f.drive_stiffness;
    b.drive_damping = f.drive_damping;
    b.shift_down_rpm = f.shift_down_rpm;
    b.shift_up_rpm = f.shift_up_rpm;
    // Must be set before the torque loop, which passes it on to place the zero of the
    // full-throttle curve. For sp125 the row's 13750 wins over the family's 12750 and moves that
    // zero from entry 26 to 28.
    b.top_rpm = row.top_rpm > 0 ? row.top_rpm : f.top_rpm;
    for (int k = 0; k < torque_curve_points; ++k) {
        b.closed_throttle_torque[k] = closed_throttle(row.kind, k);
        b.full_throttle_torque[k] = full_throttle(row, b.top_rpm, k);
    }
    b.rider_travel_min = -0.6666667f;
    b.rider_travel_max = 0.5f;
    b.rider_mass = f.rider_mass;
    b.parts = row.parts;
    // Given for the right side only; the loop mirrors them by flipping the sign of x.
    const float shoulder[3] = {0.556f, 0.580375f, -0.654514f}, hip[3] = {0.269f, -0.570887f, 0.670607f};
    const float grip[3] = {1.097f, 1.145f, 0.753f}, peg[3] = {0.6f, -0.557f, 0.584f};
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;  // left, then right
        b.shoulder_points[side][0] = sign * shoulder[0];
        b.hip_points[side][0] = sign * hip[0];
        b.grip_points[side][0] = sign * grip[0];
        b.peg_points[side][0] = sign * peg[0];
        // Starts at 1 because x was already written with its sign.
        for (int i = 1; i < 3; ++i) {
            b.shoulder_points[side][i] = shoulder[i];
            b.hip_points[side][i] = hip[i];
            b.grip_points[side][i] = grip[i];
            b.peg_points[side][i] = peg[i];
        }
    }
    // Agrees with skeleton_rest_pose, where elbow and shoulder lie 1.456 - 0.556 = 0.9 apart.
    // Change both together.
    b.upper_arm_length = 0.9f;
    b.forearm_length = 1.15f;
    // Also equal to the rest pose, from hip to knee: 2.208 - 0.88 = 1.328.
    b.thigh_length = 1.328f;
    b.shin_length = 1.701f;
    b.skeleton_rest = skeleton_rest_pose;
    return b;
}

constexpr std::array<bike_info, bike_info_count> build_table() {
    std::array<bike_info, bike_info_count> table{};
    for (int i = 0; i < bike_info_count; ++i) table[i] = make_bike(entries[i]);
    return table;
}

// Being constexpr, the table exists before any run-time initialiser runs, so static objects
// elsewhere can read it without an ordering problem. Pointers to its elements stay valid for the
// whole program.
constexpr std::array<bike_info, bike_info_count> bike_infos = build_table();

// Expands the index pack 0 to 67 into the addresses of the definitions, in table order, and puts
// the closing null after them.
template <size_t... I>
constexpr std::array<const bike_info*, bike_info_count + 1> list_pointers(std::index_sequence<I...>) {
    return {&bike_infos[I]..., nullptr};
}

}  // namespace

// constexpr alone would make this name local to the file. The extern declaration in the header,
// seen first, gives it external linkage, so the include must stay.
constexpr std::array<const bike_info*, bike_info_count + 1> bike_info_list =
    list_pointers(std::make_index_sequence<bike_info_count>());

namespace {

// Case-sensitive search for the pattern anywhere in a name, in table order, so the earliest entry
// wins. The range loop also visits the closing null, hence the test of info before its name is
// read.
const bike_info* first_containing(const char* pattern) {
    for (const bike_info* info : bike_info_list)
        if (info && std::strstr(info->name, pattern)) return info;
    return nullptr;
}

// NaN needs its own test: both comparisons below are false for it, so it would come out unchanged
// and spoil the interpolated value.
float clamp_setting(float setting) {
    if (std::isnan(setting)) return 0.0f;
    return setting < 0.0f ? 0.0f : setting > 1.0f ? 1.0f : setting;
}

// Works for a range that runs downward too, as the fork oil level does.
float lerp(float a, float b, float s) {
    return a + s * (b - a);
}

// Together these turn lbf/ft into kg/mm: divide by 304.8 * 2.20462, about 672.
constexpr float mm_per_foot = 304.8f;
constexpr float pounds_per_kilogram = 2.20462262f;

}  // namespace


// Compares the text, not the pointer, and returns a pointer into the static table that the caller
// must not free.
const bike_info* find_bike_info(const char* name) {
    if (!name) return nullptr;
    for (const bike_info* info : bike_info_list)
        if (info && std::strcmp(info->name, name) == 0) return info;
    return nullptr;
}

// An exact match returns silently. Otherwise a name containing "125" gets the first 125 in the
// table, hx125, and anything else, a 450 or a 50 included, gets the first name containing "250f",
// which is lx250f(2017), since hxf250(2017) does not contain that text.
const bike_info* resolve_bike_info(const char* name) {
    if (const bike_info* exact = find_bike_info(name)) return exact;
    // strstr and the %s in the message both need a real string.
    if (!name) name = "";  // no name asked for: the fallback as for any unknown one
    const bike_info* chosen = first_containing(std::strstr(name, "125") ? "125" : "250f");
    // Takes over if the table ever holds no name with the wanted pattern, which keeps the result
    // non-null.
    if (!chosen) chosen = bike_info_list[0];
    // The precision in %.20s cuts long names to 20 characters in the message only; the lookup used
    // the full text.
    print_messagef("bike info for '%.20s' not found using '%.20s' instead", name, chosen->name);
    return chosen;
}

// Reports half of the stored rate, unlike the shock. A 450 at setting 0 gives 376.3 * 0.5 / 672 =
// 0.28 kg/mm, and at setting 1 it gives 0.68.
float get_fork_spring_rate_kgmm(const bike_info& info, float setting) {
    float rate = lerp(info.fork_spring_rate_min, info.fork_spring_rate_max, clamp_setting(setting));
    return rate * 0.5f / (mm_per_foot * pounds_per_kilogram);
}

// Setting 1 gives 0.0833333 ft, or 25.4 mm, and setting 0.5 gives 12.7 mm.
float get_fork_preload_mm(const bike_info& info, float setting) {
    return lerp(info.fork_preload_min, info.fork_preload_max, clamp_setting(setting)) * mm_per_foot;
}

// The result falls as the setting rises: 127 mm at 0, 101.6 mm at 0.5 and 76.2 mm at 1.
float get_fork_oil_level_mm(const bike_info& info, float setting) {
    return lerp(info.fork_oil_level_min, info.fork_oil_level_max, clamp_setting(setting)) * mm_per_foot;
}

// The whole stored rate is converted, with no halving: a 450 goes from 3.7 kg/mm at setting 0 to
// 7.7 at setting 1.
float get_shock_spring_rate_kgmm(const bike_info& info, float setting) {
    float rate = lerp(info.shock_spring_rate_min, info.shock_spring_rate_max, clamp_setting(setting));
    return rate / (mm_per_foot * pounds_per_kilogram);
}

// The full range is 0 to 101.6 mm, so a setting of 0.25 gives 25.4 mm.
float get_shock_preload_mm(const bike_info& info, float setting) {
    return lerp(info.shock_preload_min, info.shock_preload_max, clamp_setting(setting)) * mm_per_foot;
}

float get_countershaft_teeth(const bike_info& info) {
    return info.countershaft_teeth;
}

float get_rear_sprocket_teeth(const bike_info& info) {
    return info.rear_sprocket_teeth;
}
