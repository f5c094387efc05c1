// Writing ".wqa" data archives: a text header of "<size> <path>" lines ended
// by "-", then the members back to back in header order.
#pragma once

#include <span>
#include <string>

struct data_member {
    std::string name;   // relative data name, "/" as separator, no "@"
    std::string bytes;
};

// A gzip member of the bytes (the file layer serves "x.gz" as "x"); empty on
// failure. zlib's header carries no time stamp here, so the bytes are the
// same on every run.
std::string gzip_bytes(const std::string& bytes);

// The whole archive image.
std::string make_wqa_archive(std::span<const data_member> members);
