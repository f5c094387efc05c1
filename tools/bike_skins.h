// The default skins of the bikes and riders: PNG textures painted in code,
// and the layout of each, which the default models map their texture
// coordinates into. A bike skin is coloured by the brand letters of its
// part-file prefix and carries the colours of its number plates as tags in
// its text chunk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A rectangle of texels, x to the right and y down from the image's top-left.
struct texel_rect {
    int x, y, w, h;
};

// ---- Bike skin (256 x 256) ----

inline constexpr int bike_skin_size = 256;

// The plastics of the frame body are mapped by a side view: frame-body z
// (forward is -z) runs left to right over the graphics area and y bottom to
// top, the same on both sides.
inline constexpr texel_rect bike_side_graphics{0, 0, 256, 128};
inline constexpr float side_view_z0 = -1.6f, side_view_z1 = 3.0f;
inline constexpr float side_view_y0 = -0.25f, side_view_y1 = 1.45f;

// Small areas of one surface each, 32 x 32 texels in the lower half.
enum class bike_swatch {
    frame,
    engine,
    cylinder,
    seat,
    fork_outer,
    fork_inner,
    plastic,
    accent,
    swingarm,
    header_pipe,
    silencer,
    rubber,
    handlebar,
    bar_pad,
    radiator,
    chain,
    spring,
    caliper,
    fender,
    engine_cover,
    airbox,
    peg,
    number_plate,  // the plates' ground, in the plates' background colour
};
texel_rect bike_swatch_rect(bike_swatch swatch);

// ---- Wheels skin (256 x 256) ----

inline constexpr int wheels_skin_size = 256;
// Lathed parts run across their profile from left to right and round the
// wheel from bottom to top. One knob pitch of the tread, across the crown;
// it tiles from bottom to top.
inline constexpr texel_rect wheel_tread{0, 0, 128, 64};
inline constexpr texel_rect wheel_sidewall{0, 64, 128, 32};
inline constexpr texel_rect wheel_rim{128, 0, 64, 32};
inline constexpr texel_rect wheel_spoke{192, 0, 32, 32};
inline constexpr texel_rect wheel_hub{224, 0, 32, 32};
// Face-on pictures of a round part, mapped flat onto it.
inline constexpr texel_rect wheel_disc{128, 32, 64, 64};
inline constexpr texel_rect wheel_sprocket{192, 32, 64, 64};

// ---- Rider body skin (256 x 256) ----

inline constexpr int rider_body_skin_size = 256;
// Around the torso left to right, starting and ending at the middle of the
// back; from the hips (bottom) to the collar (top).
inline constexpr texel_rect rider_jersey{0, 0, 128, 128};
inline constexpr texel_rect rider_sleeve{128, 0, 64, 64};
inline constexpr texel_rect rider_cuff{192, 0, 64, 64};
inline constexpr texel_rect rider_glove{128, 64, 64, 32};
inline constexpr texel_rect rider_collar{128, 96, 64, 32};
inline constexpr texel_rect rider_thigh{0, 128, 64, 64};
inline constexpr texel_rect rider_knee{64, 128, 64, 64};
inline constexpr texel_rect rider_boot{128, 128, 64, 64};
inline constexpr texel_rect rider_sole{192, 128, 64, 64};

// ---- Rider head skin (256 x 256) ----

inline constexpr int rider_head_skin_size = 256;
// The shell around (left to right, starting at the back) and from its lower
// rim (bottom) to the crown (top).
inline constexpr texel_rect helmet_shell{0, 0, 256, 128};
inline constexpr texel_rect helmet_peak{0, 128, 64, 64};
inline constexpr texel_rect goggle_lens{64, 128, 64, 32};
inline constexpr texel_rect goggle_strap{64, 160, 64, 32};
inline constexpr texel_rect helmet_chin{128, 128, 64, 64};
inline constexpr texel_rect helmet_inside{192, 128, 64, 64};

// The alternative riding gear and helmets, "rider_body-alt1.png" to
// "rider_head-alt3.png": the same pictures in other kit colours.
inline constexpr int alternative_rider_kits = 3;
std::vector<std::string> alternative_rider_skin_names();

// A skin's PNG file for its data name without the "@" ("vr125.png",
// "wheels.png", ...): the bike skins of every part-file prefix and special
// edition, the shared wheel, body and head skins and the alternative
// riding gear and helmets. Empty for any other name.
std::string default_skin_png(std::string_view name);
