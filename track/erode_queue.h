// Ruts: each wheel's recorder groups where and how hard the wheel pushes the
// ground into rut points and sends them in packets; packets, from this
// program, the server or a demo, are decoded into the erode queue, which a
// budget of points per tick turns into dug ruts and piled dirt, holding back
// the points near a protected position for a while.
//
// Packet (little-endian): byte 0 kind 1; bytes 1-8 the smallest and largest
// x and z steps (u16 each, q / 65535 * 2048 - 1024); bytes 9-14 the first x
// and z (u24, size * q / 16777215); bytes 15-16 the first push x and z
// (bits 2-7, p / 64 * 2 - 1) with the samples count in their low two bits;
// then 4 bytes per further point: x and z steps (a byte each between the
// smallest and largest step) and its two push bytes.
#pragma once

#include "track/ruts.h"

#include <span>

struct bike;
struct wheel_contact;

inline constexpr int erode_queue_size = 0x20000;
inline constexpr int erode_packet_bytes = 17 + 4 * (rut_recorder_points - 1);

extern erode_point erode_queue[erode_queue_size];
extern int erode_queue_count;
extern int erode_queue_read;
extern int erode_queue_full_reported;
// Held-back points wait until this tick; INT_MAX when none waits.
extern int erode_deadline_tick;

// Hands a packet to the race server through the sender the game flow
// installs while online; without one (offline) it is queued here at once.
void send_terrain_edit(const unsigned char* bytes, int length);
using terrain_edit_sender = void (*)(const unsigned char* bytes, int length);
// Installs the sender (null: offline again).
void set_terrain_edit_sender(terrain_edit_sender sender);

void record_bike_ruts(bike& b);
// One sample of one wheel for this tick.
void record_rut_point(rut_recorder& recorder, const wheel_contact& contact);
// Closes the point being built.
void flush_rut_recorder(rut_recorder& recorder);
// The packet of the recorder's points (buffer of erode_packet_bytes); its
// length, 0 without points.
int encode_rut_packet(std::span<unsigned char, erode_packet_bytes> buffer, const rut_recorder& recorder);

// Decodes and queues a packet; one that is short, of another kind, or whose
// points lie off the field is ignored. A point that pushes nowhere is kept:
// it digs without carrying dirt anywhere.
void queue_erode_packet(const unsigned char* bytes, int length);
// Applies queued points within this tick's budget; protected (x, z) or
// null. Works on current_terrain.
void process_erode_queue(const float* protected_point, float rate);
// Empties the queue; a track freed or loaded starts with none.
void reset_erode_queue();

// The rut-depth limit factors of a tile type at rut depth c.
void erode_limit_factors(const struct tile_erode_params& e, float c, float& outer, float& inner);
