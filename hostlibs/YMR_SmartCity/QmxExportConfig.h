#pragma once
// What the model exchange processors of one export share: the file they write (none for a
// computation that only needs the surfaces), its coordinate system, the region, the model
// database, the styles, whether the pass is the proposed one, the extra columns of each class
// (name and whether it holds a length), and what the file holds already.

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fdo {
class Database;
} // namespace fdo

namespace kvo {

class Database;
class StyleCache;
struct FbxExportConfig;

struct QmxExportConfig
{
    fdo::Database* connection = nullptr; // not owned; null: nothing is written
    SRSCoordSysPtr coordSys;
    GeometryBufferPtr region;
    Database* db = nullptr;       // not owned
    StyleCache* styles = nullptr; // not owned; may be null
    bool proposed = false;
    std::map<int16_t, std::vector<std::pair<std::wstring, bool>>> classColumns;
    const FbxExportConfig* fbx = nullptr; // not owned; may be null
    // Length columns are multiplied by this on the way out (model unit to file unit).
    double lengthScale = 1.0;

    // Filled by the processors: features written (each goes into the file once) and the names
    // under which model files were stored.
    std::set<std::pair<int16_t, int64_t>> written;
    std::map<std::wstring, std::wstring> storedModels;
    // Features the file has no table for, by class name (each counted once).
    std::map<std::wstring, std::set<int64_t>> leftOut;
};

} // namespace kvo
