// The built-in, read-only table of bike definitions: geometry, masses,
// suspension ranges, gearing, engine torque curves, rider geometry and part
// file names. Every bike starts from a copy of one definition.
#pragma once

#include <array>

struct wheel_geometry {
    float centre[3];
    float ring_radius;  // axle to the centres of the tyre-ring spheres
    float tyre_radius;  // radius of each tyre-ring sphere
    float tyre_mass;
    float hub_radius;
    float hub_mass;
};

// Data names of a definition's models, shapes and skins.
struct bike_part_files {
    const char* frame_model;
    const char* frame_shape;
    const char* bike_skin;
    const char* fork_upper_model;
    const char* fork_upper_shape;
    const char* fork_lower_model;
    const char* fork_lower_shape;
    const char* swingarm_model;
    const char* swingarm_shape;
    const char* front_wheel_model;
    const char* front_wheel_shape;
    const char* rear_wheel_model;
    const char* rear_wheel_shape;
    const char* wheels_skin;
    const char* rider_head_model;
    const char* rider_head_skin;
    const char* rider_body_model;
    const char* rider_body_fp_model;
    const char* rider_shape;
    const char* rider_body_skin;
    const char* side_plates_model;
    const char* front_plate_model;
    const char* rider_plate_model;
};

inline constexpr int torque_curve_points = 50;  // entry k at k * 500 rpm

// Lengths in feet, masses in slugs, forces in pounds-force, angles in radians,
// positions in the bike's rest frame (x right, y up, z backward).
struct bike_info {
    const char* name;
    const char* engine_class;  // "450f", "250f", "250", "125" or "50"
    wheel_geometry front_wheel;
    wheel_geometry rear_wheel;
    float frame_position[3];
    float frame_mass;
    float frame_size[3];
    float fork_upper_position[3];
    float swingarm_position[3];
    float swingarm_pivot[3];
    float fork_lower_position[3];
    float fork_leg_spacing;
    float fork_leg_length;
    float fork_mass;
    float fork_spring_rate_min, fork_spring_rate_max;
    float fork_preload_min, fork_preload_max;
    float fork_oil_level_min, fork_oil_level_max;
    float fork_hs_compression, fork_ls_compression, fork_hs_rebound, fork_ls_rebound;
    float fork_travel;
    float swingarm_side_mass;
    float shock_spring_rate_min, shock_spring_rate_max;
    float shock_preload_min, shock_preload_max;
    float shock_hs_compression, shock_ls_compression, shock_hs_rebound, shock_ls_rebound;
    float linkage_mid, linkage_end;
    float swingarm_travel;
    float linkage_split;
    float linkage_slope[3];
    float primary_ratio;
    float countershaft_teeth, rear_sprocket_teeth;
    float gear_ratios[6];  // 0 or below: the gearbox lacks that gear
    float engine_inertia;
    float drive_stiffness, drive_damping;
    float closed_throttle_torque[torque_curve_points];
    float full_throttle_torque[torque_curve_points];
    float shift_down_rpm, shift_up_rpm;
    float top_rpm;
    float rider_axis[3];
    float rider_position[3];
    float rider_travel_min, rider_travel_max;
    float rider_mass;
    bike_part_files parts;
    float torso_point[3];
    float shoulder_points[2][3];  // left, right
    float hip_points[2][3];
    float grip_points[2][3];
    float peg_points[2][3];
    float upper_arm_length, forearm_length, thigh_length, shin_length;
    const float* skeleton_rest;  // 32 floats shared by every definition
};

inline constexpr int bike_info_count = 68;

// The 68 definitions in their fixed order, ended by a null pointer.
extern const std::array<const bike_info*, bike_info_count + 1> bike_info_list;

// Exact, case-sensitive match, or null (also for a null name).
const bike_info* find_bike_info(const char* name);
// The exact match, else the announced fallback (a null name falls back as an
// unknown one does); never null.
const bike_info* resolve_bike_info(const char* name);

// Workshop units for the setup pages; settings are clamped to 0..1.
float get_fork_spring_rate_kgmm(const bike_info& info, float setting);
float get_fork_preload_mm(const bike_info& info, float setting);
float get_fork_oil_level_mm(const bike_info& info, float setting);
float get_shock_spring_rate_kgmm(const bike_info& info, float setting);
float get_shock_preload_mm(const bike_info& info, float setting);
float get_countershaft_teeth(const bike_info& info);
float get_rear_sprocket_teeth(const bike_info& info);
