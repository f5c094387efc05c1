// The ".wqa" archive writer of the data generator.
#include "tools/wqa_writer.h"

std::string make_wqa_archive(std::span<const data_member> members) {
    std::string archive;
    for (const data_member& member : members) archive += std::to_string(member.bytes.size()) + " " + member.name + "\n";
    archive += "-\n";
    for (const data_member& member : members) archive += member.bytes;
    return archive;
}
