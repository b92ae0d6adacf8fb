#pragma once
// The 3D models of a model exchange file that features refer to by name (MODEL_URI): the
// model file's name and bytes, and the bytes of its material file (may be empty). A model is
// either a file of a 3D format (read as such files are by default: Y up, units as stored) or
// a ready ".sff" mesh, which is taken as it is.

#include "QMX/DbObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmx {

class Models : public DbObject
{
public:
    explicit Models(fdo::Database* db);

    static const wchar_t* _NAME();
    static const wchar_t* _DATA();
    static const wchar_t* _MTL();

    // Of the current row.
    std::wstring Name() const { return GetText(_NAME()); }
    const std::vector<uint8_t>& Data() const { return Get(_DATA()).Blob(); }
    const std::vector<uint8_t>& Mtl() const { return Get(_MTL()).Blob(); }

    // A new row (an empty material file is stored as null); its id, or -1.
    int64_t Add(const std::wstring& name, std::vector<uint8_t> data, std::vector<uint8_t> mtl = {});
};

} // namespace qmx
