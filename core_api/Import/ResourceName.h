#pragma once
// Checks of resource names that come from outside (names of textures, models and surfaces
// inside a source file): such a name may choose a file below the data source's resource
// folder and nothing else.

#include <string>

namespace kvo::api {

class ResourceName
{
public:
    // A relative name with "/" between its folders: not empty, no backslash, no colon (no
    // drive or stream), no leading "/", no "." or ".." part, no empty part.
    static bool IsSafe(const std::wstring& name);
    // The part after the last "/" or "\" (the whole name when there is none).
    static std::wstring FileNameOf(const std::wstring& name);
    // True when the folder of path, with its links resolved, lies inside folder (resolved
    // too). Both must exist.
    static bool ResolvesInside(const std::wstring& folder, const std::wstring& path);
};

} // namespace kvo::api
