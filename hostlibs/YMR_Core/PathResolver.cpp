#include "YMR_Core/PathResolver.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <QDir>

namespace kvo {

std::wstring ReversePathResolver::Clean(const std::wstring& path)
{
    return path.empty() ? path : fromQ(QDir::cleanPath(toQ(path)));
}

std::wstring PathResolver::resolve(const std::wstring& path) const
{
    if (path.empty()) {
        return path;
    }
    if (path[0] == L'/') {
        return ReversePathResolver::Clean(path);
    }
    for (const std::wstring& folder : m_folders) {
        const std::wstring candidate = ReversePathResolver::Clean(File::ConcatPaths(folder, path));
        if (File::IsFile(candidate)) {
            return candidate;
        }
    }
    return std::wstring();
}

bool ReversePathResolver::resolve(std::wstring& path) const
{
    path = Clean(path);
    for (const std::wstring& folder : m_folders) {
        std::wstring root = Clean(folder);
        if (root.empty()) {
            continue;
        }
        if (root.back() != L'/') {
            root += L'/';
        }
        if (path.size() > root.size() && path.compare(0, root.size(), root) == 0) {
            path.erase(0, root.size());
            return true;
        }
    }
    return false;
}

} // namespace kvo
