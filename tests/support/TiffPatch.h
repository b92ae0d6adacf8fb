#pragma once
// Rewrites tags of a little-endian classic TIFF in place: a file whose header claims what its
// data does not hold.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace rastertest {

// Sets each tag of the first directory to one LONG value; false when the file is no
// little-endian TIFF or a tag is missing.
inline bool patchTiffTags(const std::string& path, const std::map<uint16_t, uint32_t>& values)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    if (bytes.size() < 8 || bytes.compare(0, 4, "II*\0", 4) != 0) {
        return false;
    }
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    const size_t ifd = u32(4);
    const uint16_t entries = u16(ifd);
    size_t found = 0;
    for (uint16_t i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + size_t(i) * 12;
        const auto it = values.find(u16(at));
        if (it == values.end()) {
            continue;
        }
        const uint32_t v = it->second;
        const char entry[10] = {4,
                                0,
                                1,
                                0,
                                0,
                                0,
                                char(v & 0xFF),
                                char(v >> 8 & 0xFF),
                                char(v >> 16 & 0xFF),
                                char(v >> 24 & 0xFF)};
        bytes.replace(at + 2, 10, entry, 10);
        ++found;
    }
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return found == values.size() && bool(f);
}

} // namespace rastertest
