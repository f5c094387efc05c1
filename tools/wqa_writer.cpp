// The ".wqa" archive writer of the data generator.
#include "tools/wqa_writer.h"

#include <zlib.h>

// Compresses data with zlib and joins finished members into one archive image, all in memory. A
// member's listed size is that of its bytes as given, so compression has to come before
// make_wqa_archive.
std::string gzip_bytes(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to
    // complete.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}

std::string make_wqa_archive(std::span<const data_member> members) {
    std::string archive;
    for (const data_member& member : members) archive += std::to_string(member.bytes.size()) + " " + member.name + "\n";
    archive += "-\n";
    for (const data_member& member : members) archive += member.bytes;
    return archive;
}
