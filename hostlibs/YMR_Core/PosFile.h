#pragma once
// The placement file of a 3D model (".pos" beside the model file): where and how the model
// is placed. A text file of "key=value" lines (blank lines and lines starting with "#" are
// ignored):
//   offset=<x> <y> <z>
//   cs=<a coordinate system code or WKT that SRSCoordSys reads>
//   rotation=<x> <y> <z>      degrees about the axes
//   scale=<x> <y> <z>
// offset and cs are required; rotation defaults to 0 0 0 and scale to 1 1 1.

#include "YMR_Core/BBox.h"

#include <string>

namespace kvo {

struct PosFile
{
    ymr::Vec<3, double> offset{{0.0, 0.0, 0.0}};
    std::wstring coordSys;
    ymr::Vec<3, double> rotation{{0.0, 0.0, 0.0}};
    ymr::Vec<3, double> scale{{1.0, 1.0, 1.0}};

    // False, record unchanged, when the file is missing, unreadable or not in the form above
    // (an unknown key, a value that is not three finite numbers, a missing offset or cs).
    static bool Load(const std::wstring& path, PosFile& pos);
    bool Save(const std::wstring& path) const;
};

} // namespace kvo
