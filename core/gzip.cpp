// The gzip layer of file streams: our own parser of the member header, then
// raw inflation through zlib, read and inflated in 16 KiB blocks that the
// byte readers take from directly. Trailers and later members are never read.
#include "core/file_stream.h"

#include <climits>
#include <cstring>

namespace {

constexpr unsigned flag_header_crc = 2, flag_extra = 4, flag_name = 8, flag_comment = 16, flags_reserved = 0xe0;

// The length of the member header at the start of bytes, or 0 when the
// header is not one we read. A name or comment running past the bytes just
// ends there; the fixed part, the extra field and the header CRC may not.
size_t gzip_header_length(const unsigned char* bytes, size_t n) {
    if (n < 4 || bytes[0] != 0x1f || bytes[1] != 0x8b || bytes[2] != 8) return 0;
    const unsigned flags = bytes[3];
    if (flags & flags_reserved) return 0;
    size_t at = 10;  // flags, then modification time, extra flags and system
    if (at > n) return 0;
    if (flags & flag_extra) {
        if (n - at < 2) return 0;
        size_t extra = bytes[at] | static_cast<size_t>(bytes[at + 1]) << 8;
        at += 2;
        if (n - at < extra) return 0;
        at += extra;
    }
    for (unsigned text_field : {flag_name, flag_comment}) {
        if (!(flags & text_field)) continue;
        while (at < n && bytes[at] != 0) ++at;
        if (at < n) ++at;
    }
    if (flags & flag_header_crc) {
        if (n - at < 2) return 0;
        at += 2;
    }
    return at;
}

// Refills the empty input buffer within the input limit; false when nothing
// is left to read.
bool refill_input(file_stream& stream) {
    int left = stream.gzip_input_limit - stream.gzip_input_consumed;
    size_t want = left < static_cast<int>(sizeof stream.input) ? static_cast<size_t>(left) : sizeof stream.input;
    size_t got = want > 0 ? std::fread(stream.input, 1, want, stream.file) : 0;
    stream.gzip_input_consumed += static_cast<int>(got);
    stream.inflater.next_in = stream.input;
    stream.inflater.avail_in = static_cast<uInt>(got);
    return got > 0;
}

}  // namespace

int start_gzip_stream(file_stream& stream) {
    stream.gzip_input_limit = stream.size_limit;
    stream.gzip_input_consumed = 0;
    stream.size_limit = INT_MAX;
    stream.stream_end = 0;
    z_stream& z = stream.inflater;
    z = z_stream{};
    z.next_out = stream.output;
    z.avail_out = sizeof stream.output;
    stream.output_read = stream.output;
    refill_input(stream);
    size_t header = gzip_header_length(stream.input, z.avail_in);
    if (header == 0) return 0;
    z.next_in = stream.input + header;
    z.avail_in -= static_cast<uInt>(header);
    return inflateInit2(&z, -15) == Z_OK ? 1 : 0;
}

int read_gzip_bytes(file_stream& stream, unsigned char* buffer, int n) {
    if (n <= 0) return 0;
    z_stream& z = stream.inflater;
    int delivered = 0;
    for (;;) {
        size_t ready = static_cast<size_t>(z.next_out - stream.output_read);
        size_t take = ready < static_cast<size_t>(n - delivered) ? ready : static_cast<size_t>(n - delivered);
        std::memcpy(buffer + delivered, stream.output_read, take);
        stream.output_read += take;
        delivered += static_cast<int>(take);
        if (delivered == n || stream.stream_end) return delivered;
        if (z.avail_out == 0) {  // everything delivered: start the window over
            z.next_out = stream.output;
            z.avail_out = sizeof stream.output;
            stream.output_read = stream.output;
        }
        while (z.avail_out > 0 && !stream.stream_end) {
            if (z.avail_in == 0 && !refill_input(stream)) {
                stream.stream_end = 1;  // truncated: what was inflated is all there is
                break;
            }
            // Any error ends the stream as well; the bytes before it stay readable.
            if (inflate(&z, Z_NO_FLUSH) != Z_OK) stream.stream_end = 1;
        }
    }
}
