#pragma once
// What an FBX export writes and how: the file, its coordinate systems, the offset taken off
// every coordinate (FBX stores single-precision vertices, so a scene far from the origin is
// moved near it), where model files are looked up, and the names of the model's classes.

#include "YMR_Core/BBox.h"
#include "YMR_Core/SRSCoordSys.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvo {

struct FbxExportConfig
{
    FbxExportConfig();
    ~FbxExportConfig();

    std::wstring outputFile;
    // True: the ground of the export goes into the file too; false: the features alone.
    bool withGround = true;
    std::wstring outputFolder;
    SRSCoordSysPtr coordSys;
    // The projected system the coordinates are in, when it differs from coordSys.
    SRSCoordSysPtr projection;
    ymr::Vec<3, double> offset{{0, 0, 0}};
    std::vector<std::wstring> searchFolders;
    std::map<int16_t, std::string> classNames;
};

} // namespace kvo
