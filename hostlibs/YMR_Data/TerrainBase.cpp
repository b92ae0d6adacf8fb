/*
 * Converts a 3x3 matrix to and from the text of one column; the reader falls back to identity
 * rather than return a partly filled matrix.
 */
#include "YMR_Data/TerrainBase.h"

#include "YMR_Core/StringUtils.h"

#include <cwchar>
#include <iomanip>
#include <sstream>

namespace kvo {

void TerrainBase::setCellOrientation(const ymr::Mat3d& m)
{
    std::wostringstream text;
    // 17 significant digits let a double survive the round trip through text unchanged.
    text << std::setprecision(17);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            text << m(r, c) << (c < 2 ? L"," : (r < 2 ? L";" : L""));
        }
    }
    setText(_CellOrientation(), text.str().c_str());
}

ymr::Mat3d TerrainBase::getCellOrientation() const
{
    const auto rows = StringUtils::Split(getText(_CellOrientation()), L';');
    ymr::Mat3d m;
    if (rows.size() != 3) {
        return ymr::Mat3d::identity();
    }
    for (int r = 0; r < 3; ++r) {
        const auto values = StringUtils::Split(rows[r], L',');
        if (values.size() != 3) {
            return ymr::Mat3d::identity();
        }
        for (int c = 0; c < 3; ++c) {
            wchar_t* end = nullptr;
            m(r, c) = std::wcstod(values[c].c_str(), &end);
            // Rejects an empty value and trailing characters, so "1.5x" gives identity and not
            // 1.5.
            if (end == values[c].c_str() || *end != 0) {
                return ymr::Mat3d::identity();
            }
        }
    }
    return m;
}

} // namespace kvo
