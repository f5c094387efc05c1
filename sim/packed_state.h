// The packed bike state: one bike at one tick in 39 little-endian bytes (the
// frame's place as fractions of the track's extent, 16-bit quaternions, the
// joint angles as bytes, the rider's offset and orientation, a flags byte
// and the engine speed), for the network, the demos and the state history;
// the 26-byte layout of old demos, read only; and the two ways a state
// reaches a bike: written into one that is not simulated, or pulled toward
// by forces on one that is.
#pragma once

#include "sim/bike.h"

#include <cstdint>
#include <span>

struct terrain;

inline constexpr int packed_state_bytes = 39;
// Demo format 4 wrote this shorter layout, without the rider's orientation.
inline constexpr int old_state_version = 4;
inline constexpr int old_packed_state_bytes = 26;

struct packed_bike_state {
    std::uint8_t bytes[packed_state_bytes];
};

// Bytes a state of the format version holds.
int packed_state_size(int version);

// A state's fields, decoded, before they are put into a bike. Every value
// lies within its field's range whatever the bytes were.
struct bike_state_values {
    vec3 frame_position;
    float frame_orientation[4];  // w, x, y, z; unit length
    float steering_angle;        // -pi/4..pi/4
    float swingarm_angle;        // -swingarm_travel..0
    float fork_position;         // -fork_travel..0
    int has_rider_pose;          // 0 in the old layout
    vec3 rider_offset;           // world axes, -16..16 each
    float rider_orientation[4];  // unit length
    float rider_travel;          // old layout: place on the rider travel line
    float front_wheel_angle;     // -pi..pi
    float rear_wheel_angle;
    int off_bike;          // flags bits 0-2 were 7
    int gear;              // 0..6 as sent
    int dab;               // flags bit 3
    int nibble;            // flags bits 4-7
    int off_bike_ticks;    // from the nibble when off the bike, else 0
    float throttle;        // nibble / 15 on the bike, else 0
    float rpm;             // 0..32768
};

// Packs the bike (read only) against the terrain's extent.
void pack_bike_state(const bike& b, const terrain& ground, packed_bike_state& out);
// The same against current_terrain.
void encode_bike_state(const bike& b, packed_bike_state& out);

// 0 when the bytes are fewer than the version's layout holds; else 1 with
// every field decoded against the terrain's extent and the bike's travels.
int unpack_bike_state(std::span<const std::uint8_t> state, int version, const terrain& ground, const bike_info& info,
                      bike_state_values& out);

// Poses all seven bodies from the state (no velocities), sets the rider
// joint, gear, throttle, engine speed and off_bike_ticks. 0, and nothing
// changed, when the bytes are too few for the version.
int decode_bike_state(bike& b, std::span<const std::uint8_t> state, int version);

// The state history's call for a rider driven from it, with the state for
// this tick and the stored states around it, n ticks apart: a simulated
// bike is blended, any other written. 0, and nothing changed, when any of
// the three is too short for the version.
int apply_bike_states(bike& b, std::span<const std::uint8_t> current, std::span<const std::uint8_t> older,
                      std::span<const std::uint8_t> newer, int n, int version);

// Forces on the frame toward the current state, growing as the bike fades,
// and the controls that make its own step follow the rider's inputs.
int blend_bike_state(bike& b, std::span<const std::uint8_t> current, std::span<const std::uint8_t> older,
                     std::span<const std::uint8_t> newer, int n);
