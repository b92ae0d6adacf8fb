#pragma once
// The texture files of a model exchange file: a file name (may hold sub-folders) and the
// file's bytes.

#include "QMX/DbObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmx {

class Textures : public DbObject
{
public:
    explicit Textures(fdo::Database* db);

    static const wchar_t* _NAME();
    static const wchar_t* _DATA();

    // Of the current row.
    std::wstring Name() const { return GetText(_NAME()); }
    const std::vector<uint8_t>& Data() const { return Get(_DATA()).Blob(); }

    // A new row; its id, or -1.
    int64_t Add(const std::wstring& name, std::vector<uint8_t> data);
};

} // namespace qmx
