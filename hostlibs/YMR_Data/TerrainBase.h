#pragma once
// A row object of a terrain class: one tile or surface file with its cell layout.

#include "YMR_Core/Mat.h"
#include "YMR_Data/CityObject.h"

namespace kvo {

class TerrainBase : public CityObject
{
public:
    using CityObject::CityObject;

    static const wchar_t* _Uri();
    static const wchar_t* _CSCode();
    static const wchar_t* _CellsX();
    static const wchar_t* _CellsY();
    static const wchar_t* _CellOrientation();

    void setUri(const wchar_t* uri) { setText(_Uri(), uri); }
    std::wstring getUri() const { return getText(_Uri()); }
    void setCSCode(const wchar_t* code) { setText(_CSCode(), code); }
    std::wstring getCSCode() const { return getText(_CSCode()); }
    void setCellsX(int64_t cells) { setInt(_CellsX(), cells); }
    void setCellsY(int64_t cells) { setInt(_CellsY(), cells); }
    // The cell-to-world matrix of the tile's cells, (x, y, 1) = M * (column, row, 1), stored as
    // text: the rows separated by ";", the values of a row by "," (17 significant digits).
    void setCellOrientation(const ymr::Mat3d& cellToWorld);
    // The stored matrix; identity when the column is null or does not hold nine numbers.
    ymr::Mat3d getCellOrientation() const;
};

} // namespace kvo
