// Textures: CPU mipmap chains turned into OpenGL textures, and the caches
// through which every subsystem gets its textures and RGBA images by name,
// with the texture loader's own LINK and ANIM1 (".seq") text formats and the
// generations that let a new race purge what the last one used.
//
// A pixel buffer here is a whole mipmap chain (core/image.h): level 0 of
// width x height texels of 3 (RGB) or 4 (RGBA) channels, followed directly
// by every halved level down to 1 x 1. Everything runs on the game thread
// with the OpenGL context current.
#pragma once

#include "core/memory.h"

#include <cstddef>
#include <span>
#include <string_view>

// ---- Upload --------------------------------------------------------------

// Texture flags.
inline constexpr unsigned texture_repeat_s = 1;    // repeat horizontally, else clamp
inline constexpr unsigned texture_repeat_t = 2;    // repeat vertically, else clamp
inline constexpr unsigned texture_compressed = 4;  // ask the driver for a compressed format
inline constexpr unsigned texture_no_mipmaps = 8;  // level 0 only

// Uploads the chain (not taken over) with wrap and filter modes, a border
// colour, optional compression, and every level counted in texture_memory.
// Leaves no texture bound.
unsigned int make_texture_ex(const unsigned char* pixels, int width, int height, int channels, unsigned flags);
// Clamped both ways, mipmapped, not compressed.
unsigned int make_texture(const unsigned char* pixels, int width, int height, int channels);
// Level 0 only.
unsigned int make_texture_no_mipmaps(const unsigned char* pixels, int width, int height, int channels);

// Sends a new chain of the texture's own size and channels into every
// level of an existing texture (animation frames). Leaves no texture bound.
void replace_texture_levels(unsigned int id, const unsigned char* pixels, int width, int height, int channels);

// Rewrites a chain in place: sides that are not powers of two are resampled
// down to one, then levels are dropped from the top while drop requests
// remain or a level has more than max_texels texels; a level of 16384 texels
// or fewer is always kept. When anything changes the buffer is replaced and
// the old one freed.
void reduce_image_levels(unsigned char*& pixels, int& width, int& height, int channels, int max_texels, int drop_count);
// The texture loader's upload: resamples a side that is not a power of two
// to the next power below, drops requested levels while both sides are above
// 128, then drops levels that the next level predicts within 4 (reported
// with the name, which may be null). The caller's buffer stays as it was.
unsigned int make_texture_reduced(const unsigned char* pixels, int width, int height, int channels, int drop_count,
                                  unsigned flags, const char* name);

// ---- Caches ----------------------------------------------------------------

struct texture_entry {
    unsigned int id;
    int generation;
    int bytes;         // what its upload added to texture_memory
    char* info_text;   // owned; PNG text chunks and ".info" side text, or null
    const char* name;  // stored in the entry's own block; the cache key
};

struct image_entry {
    int width, height;
    int channels;            // always 4
    unsigned char* pixels;   // owned RGBA chain
    int generation;
    int bytes;               // level 0 only
    const char* name;        // stored in the entry's own block
};

struct animation_frame {
    int width, height;
    int channels;            // 3 or 4
    unsigned char* pixels;   // owned chain
};

struct texture_animation {
    unsigned int texture;
    int sequence_length;     // L
    int frame_count;         // M
    int current_frame;       // the frame the texture shows
    int frame_time;          // ticks per sequence step
    int loop;
    int start_time;          // a tick
    int paused;
    animation_frame* frames; // M, in the record's own block
    int* sequence;           // L frame indices, in the record's own block
};

struct texture_link {
    const char* name;        // interned
    const char* target;      // interned
};

extern dyn_array<texture_entry*> texture_cache;
extern dyn_array<image_entry*> image_cache;
extern dyn_array<texture_animation*> animation_cache;
extern dyn_array<texture_link> texture_links;

// A data name or a path, optionally prefixed by "!" (no requested level
// drops). The texture's id, or 0 on failure.
unsigned int load_texture(const char* name);
// The RGBA chain of a data name or path ("!" as for textures); the pixels
// belong to the cache. 1, or 0 on failure.
int load_image(const char* name, unsigned char*& pixels, int& width, int& height);
// Decodes the named images that are not cached yet side by side on the
// worker pool and caches them, so that load_image then finds them. An image
// whose reading would say anything (or fail) is left for load_image to
// read, and to report, on the game thread.
void preload_images(std::span<const char* const> names);

// Room for a texture name read from a data file: "!", "@", 1023
// characters and the terminator.
inline constexpr std::size_t file_texture_name_bytes = 1026;
// The data name that a texture or image name read from a data file stands
// for: a "!" in front is kept and "@" put before a name without one, so the
// name is never a path of its own (absolute, or relative to the working
// folder). False, after the one refusal line, when the name leads outside
// the game's folders or does not fit.
bool data_name_from_file(std::string_view name, std::span<char, file_texture_name_bytes> out);

// Of the first entry with that id; null when there is none.
const char* get_texture_name(unsigned int id);
const char* get_texture_info(unsigned int id);
// Of the image entry whose buffer is that very pointer; null when none.
const char* get_image_name(const unsigned char* pixels);

// Times are ticks. Shows each running animation's frame for the time.
void animate_textures(int time);
void start_texture_animation(unsigned int id, int time);
void stop_texture_animation(unsigned int id);

// Frees what belongs to neither generation 0 nor the current generation,
// or everything (and the links) when all is not 0.
void purge_textures(int all);
