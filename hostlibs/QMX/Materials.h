#pragma once
// The materials of a model exchange file, keyed by their id: a diffuse texture file name (may
// be empty), a diffuse colour as "r,g,b" (reals 0 to 1) and an opacity (0 to 1).

#include "QMX/DbObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmx {

class Materials : public DbObject
{
public:
    explicit Materials(fdo::Database* db);

    static const wchar_t* _NAME();
    static const wchar_t* _MAP_DIFFUSE();
    static const wchar_t* _DIFFUSE();
    static const wchar_t* _OPACITY();

    // Of the current row.
    std::wstring Name() const { return GetText(_NAME()); }
    std::wstring MapDiffuse() const { return GetText(_MAP_DIFFUSE()); }
    std::wstring Diffuse() const { return GetText(_DIFFUSE()); }
    double Opacity() const { return Get(_OPACITY()).AsReal(); }

    // A new row; its id (the key features use), or -1.
    int64_t Add(const std::wstring& name, const std::wstring& mapDiffuse, const std::wstring& diffuse,
                double opacity);
};

} // namespace qmx
