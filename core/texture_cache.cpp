// The texture, image and animation caches: every texture and CPU image is
// loaded once per name for the whole run, stamped with the generation of the
// race that uses it so that a new race can purge the rest. The texture
// loader also reads its own two text formats: "LINK" files, which stand for
// another texture, and "ANIM1" files (".seq"), whose frames stay in memory
// and are re-sent as the ticks pass.
#include "core/textures.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/thread_pool.h"
#include "core/globals.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

// An entry owns its GL texture, its info text and, in the same block, its name; purge_textures
// gives all of these back together.
dyn_array<texture_entry*> texture_cache;
// The cache owns the pixels. load_image hands out the stored pointer itself, so callers must
// neither free it nor keep it across a purge that drops the entry.
dyn_array<image_entry*> image_cache;
// An animation is tied to its texture by id alone. It has no generation of its own and goes when
// no cache entry holds that id any more.
dyn_array<texture_animation*> animation_cache;
// Both names are interned rather than borrowed from cache entries, so a link survives the purge of
// its target, which is then simply loaded again by name. Links go when everything is purged.
dyn_array<texture_link> texture_links;

namespace {

// What a LINK stands for while its target loads, and for good when the
// target cannot be loaded.
constexpr const char* white_texture_name = "@colors/white.png";

// Links nest through load_texture; a chain this deep is taken for a loop
// (a white texture that links to itself never ends otherwise).
constexpr int link_depth_max = 16;
// Raised and lowered by load_link around its nested load_texture call, so it is back at 0 once the
// outermost load has returned.
int link_depth = 0;

// ANIM1 counts are checked against these before the record is allocated;
// every frame may hold up to 256 x 256 texels with its chain.
constexpr int sequence_length_max = 4096;
constexpr int frame_count_max = 256;
constexpr int frame_texels_max = 65536;

constexpr int name_line_bytes = 1024;  // 1023 bytes of a name line and the terminator

// Subtracting 1 flips the lowest set bit and those under it: 64 & 63 is 0, but 96 & 95 leaves 64.
// The first test keeps out zero and negative sizes.
bool is_power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool same_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The casts are needed because tolower is undefined for negative char values. Since
        // unequal characters return first, a zero x below means that both strings ended together.
        const int x = std::tolower(static_cast<unsigned char>(*a)), y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Generation 0 marks an entry that belongs to no race and is kept for good. With
// texture_generation at 3, a stamp of 2 is older, while 0 and 3 are not.
bool from_older_race(int generation) {
    return generation != 0 && generation != texture_generation;
}

// The first entry whose name matches exactly or, with a warning, ignoring
// letter case.
template <typename Entry>
Entry* find_cached(const dyn_array<Entry*>& cache, const char* name) {
    // A different spelling counts as a hit, so the second one shares the first one's entry instead
    // of loading the file twice: with "Road.png" cached, "road.png" gets the warning and the same
    // entry.
    for (Entry* entry : cache) {
        if (std::strcmp(entry->name, name) == 0) return entry;
        if (same_ignoring_case(entry->name, name)) {
            print_messagef("Warning: case mismatch on '%.900s'", name);
            return entry;
        }
    }
    return nullptr;
}

// An entry and its name in one block.
template <typename Entry>
Entry* new_entry(const char* name) {
    // The name is copied, so the caller's string may be temporary. One free_memory call on the
    // entry releases both, and no destructor runs, so Entry must not gain members that need one.
    const std::size_t length = std::strlen(name) + 1;
    void* block = allocate_or_die(sizeof(Entry) + length);
    auto* entry = new (block) Entry{};
    char* stored = static_cast<char*>(block) + sizeof(Entry);
    std::memcpy(stored, name, length);
    entry->name = stored;
    return entry;
}

texture_entry* find_texture_entry(unsigned int id) {
    for (texture_entry* entry : texture_cache)
        if (entry->id == id) return entry;
    return nullptr;
}

texture_animation* find_animation(unsigned int id) {
    for (texture_animation* animation : animation_cache)
        if (animation->texture == id) return animation;
    return nullptr;
}

unsigned repeat_flags(const char* name) {
    unsigned flags = 0;
    // The dash and the dot are part of the pattern, so the three tests do not overlap:
    // "road-hrepeat.png" sets the s flag alone, because "-repeat." does not occur in it.
    if (std::strstr(name, "-hrepeat.")) flags |= texture_repeat_s;
    if (std::strstr(name, "-vrepeat.")) flags |= texture_repeat_t;
    if (std::strstr(name, "-repeat.")) flags |= texture_repeat_s | texture_repeat_t;
    return flags;
}

// The image that a magic word begins, read on from the open stream: Z7 as
// four channels, Z6 and PPM as three. False for any other word, and for an
// image without texels, which these formats can declare.
bool read_image_after_magic(const char* word, file_stream* stream, unsigned char*& pixels, int& width, int& height,
                            int& channels) {
    int read = 0;
    if (std::strcmp(word, "Z7") == 0 || std::strcmp(word, "Z6") == 0) {
        channels = word[1] == '7' ? 4 : 3;
        read = read_predictive_image(word, stream, pixels, width, height, channels);
    } else if (std::strcmp(word, "P3") == 0 || std::strcmp(word, "P6") == 0) {
        channels = 3;
        read = read_ppm(word, stream, pixels, width, height);
    }
    // The pixels are freed and nulled here so that a caller can treat false as nothing to release
    // and go on to try the file as a PNG.
    if (read && (width < 1 || height < 1)) {
        free_memory(pixels);
        pixels = nullptr;
        read = 0;
    }
    return read == 1;
}

// Opens a texture or image file and reads its first word; null (the stream
// closed) when it does not open or holds no word.
file_handle open_and_read_word(const char* name, char (&word)[16]) {
    file_handle stream(open_file(name, "rb"));
    if (!stream) {
        if (debug_level) print_messagef("Can't open texture \"%.900s\"", name);
        return nullptr;
    }
    // The width 15 leaves room for the terminator in the 16-byte array, whose size the parameter
    // type enforces. On success the stream stands just behind the word, where the image, link and
    // animation readers carry on.
    if (scan_file(stream.get(), "%15s", word) != 1) return nullptr;
    return stream;
}

void cache_texture(unsigned int id, unsigned int bytes, char* info_text, const char* name) {
    texture_entry* entry = new_entry<texture_entry>(name);
    entry->id = id;
    entry->generation = texture_generation;
    entry->bytes = int(bytes);
    entry->info_text = info_text;
    // When the list cannot grow, the record and info text are freed but the GL texture stays valid
    // for the caller; a later load of the name will not find it.
    if (!texture_cache.append(entry)) {
        free_memory(info_text);
        free_memory(entry);
    }
}

// ---- LINK files ------------------------------------------------------------

unsigned int load_link(file_handle stream, const char* name) {
    // The link is registered before its target loads, which ends cycles. If "@a" links to "@b" and
    // "@b" back to "@a", the inner request for "@a" already resolves to the white texture, and
    // both links end up there. The index is kept instead of a reference because nested loads may
    // append to the list.
    const int link_index = texture_links.count;
    const bool linked = texture_links.append({intern_string(name), intern_string(white_texture_name)});

    unsigned char bytes[name_line_bytes];
    const int got = read_file_bytes(stream.get(), std::span(bytes, name_line_bytes - 1));
    // Closed before the nested load, so a chain of links does not hold one open file per step.
    stream.reset();
    const std::string_view raw(reinterpret_cast<const char*>(bytes), std::size_t(std::max(got, 0)));
    // A zero byte would cut the name short once it is used as a C string, so the text checked and
    // the file opened could differ.
    if (raw.find('\0') != std::string_view::npos) {
        report_unsafe_data_name(raw);
        return 0;
    }
    const std::string_view target = trim_blanks(raw);
    char target_name[file_texture_name_bytes] = {};
    if (!target.empty() && !data_name_from_file(target, target_name)) return 0;
    // The test comes before the increment, so depths 0 to 15 are followed and a link met at depth
    // 16 is refused.
    if (link_depth >= link_depth_max) {
        print_messagef("Texture link chain deeper than %d at '%.900s': it is not followed", link_depth_max, name);
        return 0;
    }

    link_depth += 1;
    const unsigned int id = load_texture(target_name);
    link_depth -= 1;
    // The name stored is the one the texture is cached under, not the one in the file. A chain of
    // links thus collapses: the next load_texture makes one step from this link to the real
    // texture. On failure the white texture remains the target.
    if (const texture_entry* entry = id ? find_texture_entry(id) : nullptr; entry && linked)
        texture_links[link_index].target = intern_string(entry->name);
    return id;
}

// ---- ANIM1 files -------------------------------------------------------------

void free_frames(animation_frame* frames, int count) {
    for (int i = 0; i < count; ++i) free_memory(frames[i].pixels);
}

void free_animation(texture_animation* animation) {
    free_frames(animation->frames, animation->frame_count);
    free_memory(animation);
}

// One frame: "Z7" and its image, or "PNG" and a name on the rest of the
// line. False, with the reason printed, when it cannot be read; a missing
// word ends the frames silently (end_of_frames).
bool read_animation_frame(file_stream* stream, int index, animation_frame& frame, bool& end_of_frames) {
    char word[16];
    if (scan_file(stream, "%15s", word) != 1) {
        end_of_frames = true;
        return false;
    }
    if (std::strcmp(word, "Z7") == 0) {
        if (!read_image_after_magic(word, stream, frame.pixels, frame.width, frame.height, frame.channels)) {
            print_messagef("Error reading .seq frame %d", index);
            return false;
        }
    } else if (std::strcmp(word, "PNG") == 0) {
        char line[name_line_bytes];
        if (!read_file_line(stream, line)) {
            print_message("EOF while reading .seq");
            return false;
        }
        // The name is the whole rest of the line, so blanks inside it are kept and those at its
        // ends dropped.
        const std::string_view trimmed = trim_blanks(line);
        char name[file_texture_name_bytes] = {};
        if (!trimmed.empty() && !data_name_from_file(trimmed, name)) return false;
        char* info = nullptr;
        if (!read_png_texture(name, frame.pixels, frame.width, frame.height, frame.channels, info)) {
            print_messagef("Can't read %.900s", name);
            return false;
        }
        free_memory(info);
    } else {
        print_messagef("Error reading .seq frame %d", index);
        return false;
    }
    // Each frame is brought to power-of-two sides and then halved until it fits: 512 x 512 has
    // 262144 texels and drops to 256 x 256, exactly the limit. load_animation compares the sizes
    // after this step.
    reduce_image_levels(frame.pixels, frame.width, frame.height, frame.channels, frame_texels_max, 0);
    return true;
}

// The rest of an ANIM1 file after its word; the texture shows sequence entry
// 0. 0, leaving nothing behind, when the file is malformed.
unsigned int load_animation(file_stream* stream, const char* name, unsigned flags) {
    int length = 0, count = 0, frame_time = 0, loop = 0;
    // The upper limits bound the allocation below, and the lower ones protect animate_textures,
    // which divides by frame_time and by the sequence length without checking again.
    if (scan_file(stream, "%d %d %d %d", &length, &count, &frame_time, &loop) != 4 || length <= 0 ||
        length > sequence_length_max || count <= 0 || count > frame_count_max || frame_time <= 0) {
        print_messagef("Bad header in .seq file '%.900s'", name);
        return 0;
    }
    // Record, frames and sequence share one block, so a single free_memory releases them; the
    // pixels of the frames are separate allocations. The ints come last because their alignment is
    // the least demanding. The zero fill also leaves the animation unpaused with start time 0.
    const std::size_t frames_offset = sizeof(texture_animation);
    const std::size_t sequence_offset = frames_offset + sizeof(animation_frame) * std::size_t(count);
    const std::size_t block_bytes = sequence_offset + sizeof(int) * std::size_t(length);
    auto* block = static_cast<char*>(allocate_or_die(block_bytes));
    std::memset(block, 0, block_bytes);
    auto* animation = reinterpret_cast<texture_animation*>(block);
    animation->frames = reinterpret_cast<animation_frame*>(block + frames_offset);
    animation->sequence = reinterpret_cast<int*>(block + sequence_offset);

    for (int i = 0; i < length; ++i) {
        int entry = -1;
        // The range check makes every stored entry a valid index into frames, which
        // animate_textures relies on. The blank after %d consumes the white space up to the next
        // number or frame word.
        if (scan_file(stream, "%d ", &entry) != 1 || entry < 0 || entry >= count) {
            print_messagef("Bad sequence entry %d in .seq file '%.900s'", i, name);
            free_memory(block);
            return 0;
        }
        animation->sequence[i] = entry;
    }

    int read = 0;
    bool end_of_frames = false;
    while (read < count) {
        animation_frame frame{};
        if (!read_animation_frame(stream, read, frame, end_of_frames)) break;
        const animation_frame& first = animation->frames[0];
        const char* mismatch = nullptr;
        // Frames must agree because later ones are written into the storage that the first upload
        // created. The rejected frame is not yet in the array, so its pixels are freed right here.
        if (read > 0 && (frame.width != first.width || frame.height != first.height))
            mismatch = "Width/height mismatch reading .seq";
        else if (read > 0 && frame.channels != first.channels)
            mismatch = "Depth mismatch reading .seq";
        if (mismatch) {
            print_message(mismatch);
            free_memory(frame.pixels);
            break;
        }
        animation->frames[read++] = frame;
    }
    if (read < count) {
        // frame_count is still 0 at this point, so free_animation would miss the frames already
        // loaded; read is the true number of them.
        free_frames(animation->frames, read);
        free_memory(block);
        return 0;
    }

    animation->sequence_length = length;
    animation->frame_count = count;
    animation->frame_time = frame_time;
    animation->loop = loop;
    animation->current_frame = animation->sequence[0];
    const animation_frame& shown = animation->frames[animation->current_frame];
    // Uploaded without make_texture_reduced, which picks its size from the content. The texture
    // must keep the frames' common size so that replace_texture_levels can write any of them into
    // it.
    const unsigned int id = make_texture_ex(shown.pixels, shown.width, shown.height, shown.channels, flags);
    animation->texture = id;
    if (!animation_cache.append(animation)) free_animation(animation);  // the texture stays, unanimated
    return id;
}

// Every level of a three-channel chain with alpha 255, into a new buffer;
// the old one is freed.
unsigned char* rgb_chain_to_rgba(unsigned char* rgb, int width, int height) {
    // Dividing the three-channel chain size by 3 gives the texels of all levels together. For 2 x
    // 2 that is 4 + 1 = 5, so 15 bytes become 20, with the levels in the same order.
    const std::size_t texels = mipmap_chain_bytes(width, height, 3) / 3;
    auto* rgba = static_cast<unsigned char*>(allocate_or_die(texels * 4));
    for (std::size_t i = 0; i < texels; ++i) {
        std::memcpy(rgba + 4 * i, rgb + 3 * i, 3);
        rgba[4 * i + 3] = 255;
    }
    free_memory(rgb);
    return rgba;
}

}  // namespace

// Turns a name found inside a data file into one for load_texture. An optional "!" and "@" are
// taken off, the remainder is checked, and "@" is put back in any case: "!cars/a.png" becomes
// "!@cars/a.png", and "@cars/a.png" stays as it is.
bool data_name_from_file(std::string_view name, std::span<char, file_texture_name_bytes> out) {
    std::string_view relative = name;
    const bool keep_levels = !relative.empty() && relative.front() == '!';
    if (keep_levels) relative.remove_prefix(1);
    if (!relative.empty() && relative.front() == '@') relative.remove_prefix(1);
    // The 3 spare bytes are for "!", "@" and the terminator; they are demanded even when there is
    // no "!".
    if (!is_safe_data_name(relative) || relative.size() + 3 > out.size()) {
        report_unsafe_data_name(name);
        return false;
    }
    char* end = out.data();
    if (keep_levels) *end++ = '!';
    *end++ = '@';
    end = std::copy(relative.begin(), relative.end(), end);
    *end = '\0';
    return true;
}

// Resolves the name through the links, then the cache, then the disk. The first word of the file
// picks the reader, and whatever those readers do not turn into a texture is tried as a PNG.
// Returns 0 on failure and caches nothing then, so the next call tries the file again.
unsigned int load_texture(const char* name) {
    if (!name) return 0;
    // make_texture_ex adds to texture_memory as it uploads, so the difference at the end is the
    // size of this texture.
    const unsigned int memory_before = texture_memory;
    int drop_count = texture_detail;
    if (name[0] == '!') {
        name += 1;
        drop_count = 0;
    }
    // Comes after the "!" is removed and before the cache lookup, because a link has no cache
    // entry under its own name. One step is enough, as load_link stores the final texture's name.
    for (const texture_link& link : texture_links)
        if (std::strcmp(link.name, name) == 0) {
            name = link.target;
            break;
        }
    if (texture_entry* hit = find_cached(texture_cache, name)) {
        // An older entry taken up again adds its bytes to texture_memory once; with the new stamp,
        // further hits in the same race do not count it again.
        if (from_older_race(hit->generation)) {
            hit->generation = texture_generation;
            texture_memory += unsigned(hit->bytes);
        }
        return hit->id;
    }

    char word[16];
    file_handle stream = open_and_read_word(name, word);
    if (!stream) return 0;
    unsigned flags = repeat_flags(name);
    unsigned int id = 0;
    bool animated = false;
    int width = 0, height = 0;
    if (std::strcmp(word, "ANIM1") == 0) {
        id = load_animation(stream.get(), name, flags);
        animated = id != 0;
    } else if (std::strcmp(word, "LINK") == 0) {
        // Returns without reaching cache_texture: the nested load has already cached the target,
        // and a second entry would count its bytes and delete its id twice.
        return load_link(std::move(stream), name);
    } else {
        unsigned char* pixels = nullptr;
        int channels = 0;
        if (read_image_after_magic(word, stream.get(), pixels, width, height, channels)) {
            id = make_texture_reduced(pixels, width, height, channels, drop_count, flags, name);
            free_memory(pixels);
        }
    }
    stream.reset();

    char* info_text = nullptr;
    if (!id) {
        unsigned char* pixels = nullptr;
        int channels = 0;
        if (!read_png_texture(name, pixels, width, height, channels, info_text)) return 0;
        // Mode 0 forbids compression, mode 2 forces it, and any other mode follows the mark in the
        // PNG's info text. Textures from the other readers do not pass here and are uploaded
        // uncompressed.
        if (info_text && std::strstr(info_text, "[compress]")) flags |= texture_compressed;
        if (texture_compress_mode == 0) flags &= ~texture_compressed;
        else if (texture_compress_mode == 2) flags |= texture_compressed;
        id = make_texture_reduced(pixels, width, height, channels, drop_count, flags, name);
        free_memory(pixels);
        if (!id) {
            free_memory(info_text);
            return 0;
        }
    }
    // Width and height are still those of the file, since the reduction works on copies.
    // Animations leave both at 0 and are exempt from the warning.
    if (!animated && (!is_power_of_two(width) || !is_power_of_two(height)))
        print_messagef("Warning: Non power of 2 texture '%.950s'", name);
    cache_texture(id, texture_memory - memory_before, info_text, name);
    return id;
}

namespace {

// The name without its "!" and the mipmap levels to drop for it.
const char* image_name_and_drop(const char* name, int& drop_count) {
    // The result points into the given string, so it lives no longer than that. The "!" is not
    // part of the cache key: it affects the load that fills the entry, and later requests get
    // those pixels with or without it.
    drop_count = texture_detail;
    if (name[0] != '!') return name;
    drop_count = 0;
    return name + 1;
}

// Reads an image file into an RGBA mipmap chain with drop_count levels
// dropped: null when it cannot be read. Touches no cache, so workers may
// decode side by side.
unsigned char* decode_image(const char* name, int drop_count, int& w, int& h) {
    unsigned char* read = nullptr;
    int channels = 0;
    {
        char word[16];
        // The inner block closes the stream before the PNG reader opens the same file by name.
        file_handle stream = open_and_read_word(name, word);
        if (!stream) return nullptr;
        if (read_image_after_magic(word, stream.get(), read, w, h, channels))
            reduce_image_levels(read, w, h, channels, INT_MAX, drop_count);
    }
    if (!read) {
        char* info_text = nullptr;
        if (!read_png_texture(name, read, w, h, channels, info_text)) return nullptr;
        free_memory(info_text);
        reduce_image_levels(read, w, h, channels, INT_MAX, drop_count);
    }
    // Done last, on the reduced chain, so dropped levels are not converted. Callers can count on
    // four channels.
    if (channels == 3) read = rgb_chain_to_rgba(read, w, h);
    return read;
}

void cache_image(const char* name, unsigned char* pixels, int w, int h) {
    image_entry* entry = new_entry<image_entry>(name);
    entry->width = w;
    entry->height = h;
    entry->channels = 4;
    entry->pixels = pixels;
    entry->generation = texture_generation;
    // Level 0 alone is counted here, although the buffer holds the smaller levels as well.
    entry->bytes = w * h * 4;
    if (!image_cache.append(entry)) free_memory(entry);  // the caller gets the pixels uncached
}

}  // namespace

// Returns 1 with pixels the cache owns and the size after dropping levels, or 0 with the outputs
// untouched.
int load_image(const char* name, unsigned char*& pixels, int& width, int& height) {
    if (!name) return 0;
    int drop_count = 0;
    name = image_name_and_drop(name, drop_count);
    if (image_entry* hit = find_cached(image_cache, name)) {
        if (from_older_race(hit->generation)) hit->generation = texture_generation;
        pixels = hit->pixels;
        width = hit->width;
        height = hit->height;
        return 1;
    }
    int w = 0, h = 0;
    unsigned char* read = decode_image(name, drop_count, w, h);
    if (!read) return 0;
    cache_image(name, read, w, h);
    pixels = read;
    width = w;
    height = h;
    return 1;
}

// Decodes on the workers and fills the cache afterwards on the calling thread, as the cache lists
// have no lock. Names already cached or listed twice are skipped. A failed image is left out, so
// load_image tries it again later.
void preload_images(std::span<const char* const> names) {
    if (allocations_tracked()) return;
    build_file_index();  // here, so that the workers only read it
    struct job {
        const char* name;
        int drop_count;
        unsigned char* pixels;
        int w, h;
    };
    std::vector<job> jobs;
    for (const char* given : names) {
        if (!given) continue;
        int drop_count = 0;
        const char* name = image_name_and_drop(given, drop_count);
        if (find_cached(image_cache, name)) continue;
        bool listed = false;
        for (const job& j : jobs) listed = listed || std::strcmp(j.name, name) == 0;
        if (!listed) jobs.push_back({name, drop_count, nullptr, 0, 0});
    }
    // A worker writes to its own job alone, and the vector no longer grows, so no lock is needed.
    // If decoding held back a message, the image is thrown away; a later load_image then decodes
    // it anew, outside this hold.
    get_worker_pool().run(int(jobs.size()), [&](int i) {
        job& j = jobs[std::size_t(i)];
        hold_messages(true);
        j.pixels = decode_image(j.name, j.drop_count, j.w, j.h);
        if (held_message_count() > 0 && j.pixels) {
            free_memory(j.pixels);
            j.pixels = nullptr;
        }
        hold_messages(false);
    });
    for (const job& j : jobs)
        if (j.pixels) cache_image(j.name, j.pixels, j.w, j.h);
}

const char* get_texture_name(unsigned int id) {
    const texture_entry* entry = find_texture_entry(id);
    return entry ? entry->name : nullptr;
}

const char* get_texture_info(unsigned int id) {
    const texture_entry* entry = find_texture_entry(id);
    return entry ? entry->info_text : nullptr;
}

const char* get_image_name(const unsigned char* pixels) {
    // Compares addresses, not contents, so it recognises just the pointers that load_image gave
    // out from the cache.
    for (const image_entry* entry : image_cache)
        if (entry->pixels == pixels) return entry->name;
    return nullptr;
}

void animate_textures(int time) {
    if (time < 0) return;
    for (texture_animation* animation : animation_cache) {
        if (animation->paused) continue;
        // Before its start (however long) an animation shows entry 0; the
        // difference of two tick counts may not fit an int.
        const long long elapsed = std::max(0LL, static_cast<long long>(time) - animation->start_time);
        // With frame_time 100, start 1000 and time 1350, 350 ticks make step 3. In a sequence of 3
        // entries a loop wraps to position 0, while a single run stays on the last position, 2.
        const long long step = elapsed / animation->frame_time;
        const int position = static_cast<int>(animation->loop ? step % animation->sequence_length
                                                              : std::min<long long>(step, animation->sequence_length - 1));
        const int frame = animation->sequence[position];
        // A sequence may repeat a frame, and most calls fall within the same step; comparing
        // frames rather than positions avoids sending the same texels again.
        if (frame == animation->current_frame) continue;
        const animation_frame& shown = animation->frames[frame];
        replace_texture_levels(animation->texture, shown.pixels, shown.width, shown.height, shown.channels);
        animation->current_frame = frame;
    }
}

// Restarts from the beginning of the sequence; the picture changes at the next animate_textures
// call. An id without an animation is ignored.
void start_texture_animation(unsigned int id, int time) {
    if (texture_animation* animation = find_animation(id)) {
        animation->paused = 0;
        animation->start_time = time;
    }
}

void stop_texture_animation(unsigned int id) {
    // The texture keeps the frame last sent. The elapsed time is not saved, so a later start
    // begins anew.
    if (texture_animation* animation = find_animation(id)) animation->paused = 1;
}

// Textures must go before animations, because an animation is dropped when its texture's entry can
// no longer be found. In generation 3 a plain purge keeps the stamps 0 and 3 and drops 2; with all
// set, nothing is kept.
void purge_textures(int all) {
    auto kept = [all](int generation) { return !all && (generation == 0 || generation == texture_generation); };
    // Running from the end keeps the indices still to be visited valid when remove_at takes an
    // element out.
    for (int i = texture_cache.count - 1; i >= 0; --i) {
        texture_entry* entry = texture_cache[i];
        if (kept(entry->generation)) continue;
        if (debug_level) print_messagef("deleting tid %d (%.900s)", int(entry->id), entry->name);
        glDeleteTextures(1, &entry->id);
        free_memory(entry->info_text);
        free_memory(entry);
        texture_cache.remove_at(i);
    }
    for (int i = image_cache.count - 1; i >= 0; --i) {
        image_entry* entry = image_cache[i];
        if (kept(entry->generation)) continue;
        if (debug_level) print_messagef("deleting image %.900s", entry->name);
        free_memory(entry->pixels);
        free_memory(entry);
        image_cache.remove_at(i);
    }
    for (int i = animation_cache.count - 1; i >= 0; --i) {
        texture_animation* animation = animation_cache[i];
        if (find_texture_entry(animation->texture)) continue;
        if (debug_level) print_messagef("deleting anim %d for tid %d", i, int(animation->texture));
        free_animation(animation);
        animation_cache.remove_at(i);
    }
    if (all) {
        texture_cache.release();
        animation_cache.release();
        texture_links.release();
        image_cache.release();
    }
}
