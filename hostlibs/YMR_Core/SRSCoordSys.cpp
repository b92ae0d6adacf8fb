#include "YMR_Core/SRSCoordSys.h"

#include "YMR_Core/CoordSysCodes.h"
#include "YMR_Core/ProjCoordSys.h"
#include "YMR_Core/StringUtils.h"

#include <algorithm>
#include <cmath>

namespace kvo {

namespace {

// Real WKT nests a handful of levels; deeper text is refused before PROJ's recursive parser.
constexpr int kMaxWktDepth = 32;
constexpr size_t kMaxWktLength = 1 << 20;

bool plausibleWkt(const std::wstring& text)
{
    if (text.size() > kMaxWktLength) {
        return false;
    }
    int depth = 0;
    for (wchar_t c : text) {
        if (c == L'[' || c == L'(') {
            if (++depth > kMaxWktDepth) {
                return false;
            }
        } else if (c == L']' || c == L')') {
            --depth;
        }
    }
    return text.find(L'[') != std::wstring::npos;
}

bool isEpsgCode(const std::wstring& text)
{
    if (!StringUtils::StartsWith(text, L"EPSG:", false) || text.size() == 5 || text.size() > 12) {
        return false;
    }
    for (size_t i = 5; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            return false;
        }
    }
    return true;
}

} // namespace

SRSCoordSys::~SRSCoordSys() = default;

std::shared_ptr<SRSCoordSys> SRSCoordSys::Create(const std::wstring& codeOrWkt)
{
    const std::wstring text = StringUtils::Trim(codeOrWkt);
    std::string definition = coordsys::definitionOfCode(text);
    if (definition.empty()) {
        if (isEpsgCode(text)) {
            definition = "EPSG:" + W2U(text.substr(5));
        } else if (plausibleWkt(text)) {
            definition = W2U(text);
        } else {
            return {};
        }
    }
    return ProjCoordSys::Make(definition);
}

std::wstring BestFittingUtm84Code(const ymr::BBox2d& lonLatBox)
{
    if (lonLatBox.isEmpty()) {
        return {};
    }
    const double lon = (lonLatBox.min[0] + lonLatBox.max[0]) / 2;
    const double lat = (lonLatBox.min[1] + lonLatBox.max[1]) / 2;
    if (!std::isfinite(lon) || !std::isfinite(lat) || lon < -180 || lon > 180 || lat < -90 || lat > 90) {
        return {};
    }
    const int zone = std::min(60, static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1);
    return coordsys::utm84Code(zone, lat >= 0);
}

} // namespace kvo
