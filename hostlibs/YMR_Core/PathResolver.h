#pragma once
// Where resource paths are looked up, and back: a PathResolver finds a relative path in an ordered
// list of folders; a ReversePathResolver makes a path inside one of its folders relative to it.
// Paths use "/"; both compare paths lexically after removing "." and ".." segments (no file
// system look-up, so a symbolic link counts where it stands).

#include <string>
#include <vector>

namespace kvo {

class PathResolver
{
public:
    PathResolver() = default;
    explicit PathResolver(std::vector<std::wstring> folders) : m_folders(std::move(folders)) {}

    // Appends a folder, searched after those already listed.
    void push(const std::wstring& folder) { m_folders.push_back(folder); }
    const std::vector<std::wstring>& paths() const { return m_folders; }

    // An absolute path cleaned; a relative one joined to the first folder where it names a file,
    // cleaned; empty when no folder holds it.
    std::wstring resolve(const std::wstring& path) const;

private:
    std::vector<std::wstring> m_folders;
};

class ReversePathResolver
{
public:
    explicit ReversePathResolver(std::vector<std::wstring> folders) : m_folders(std::move(folders)) {}

    // Cleans path and, when it lies inside one of the folders (the first that holds it), makes it
    // relative to that folder; true then. A path outside every folder stays as cleaned.
    bool resolve(std::wstring& path) const;

    // path without "." segments, with ".." folded into the segment before it and single "/".
    // A relative path that climbs above its start keeps its leading "..".
    static std::wstring Clean(const std::wstring& path);

private:
    std::vector<std::wstring> m_folders;
};

} // namespace kvo
