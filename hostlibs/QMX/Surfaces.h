#pragma once
// The terrain surfaces of a model exchange file (a feature table): each row names its
// triangulation in the TIN storage (TinSurface) by NAME, or refers to a 3D model by MODEL_URI.

#include "QMX/DbObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmx {

class Surfaces : public DbObject
{
public:
    explicit Surfaces(fdo::Database* db);

    static const wchar_t* _NAME();

    // Of the current row.
    std::wstring Name() const { return GetText(_NAME()); }
};

} // namespace qmx
