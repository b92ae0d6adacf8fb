// Every imported geometry passes through GeometryBuffer::FromWkb. On arbitrary bytes it must
// refuse or decode without fault; what it decodes must encode to bytes that decode to the same
// encoding, and its WKT must read back to the same geometry.

#include "YMR_Core/GeometryBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto g = kvo::GeometryBuffer::FromWkb(std::vector<uint8_t>(data, data + size));
    if (!g) {
        return 0;
    }
    const std::vector<uint8_t> wkb = g->ToWkb();
    const auto again = kvo::GeometryBuffer::FromWkb(wkb);
    if (!again || again->ToWkb() != wkb) {
        std::abort();
    }
    const auto fromWkt = kvo::GeometryBuffer::FromWkt(g->ToWkt());
    if (!fromWkt || fromWkt->ToWkb() != wkb) {
        std::abort();
    }
    g->GetBBox3d();
    return 0;
}
