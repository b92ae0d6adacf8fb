/*
 * Judges a resource name by its text alone, and a full path by asking the file system, since text
 * cannot show where a link leads.
 */
#include "core_api/Import/ResourceName.h"

#include <QDir>
#include <QFileInfo>

namespace kvo::api {

bool ResourceName::IsSafe(const std::wstring& name)
{
    // The explicit length 3 keeps the NUL in the set; without it the string would end before it
    // and a name with an embedded NUL would pass.
    if (name.empty() || name[0] == L'/' ||
        name.find_first_of(std::wstring(L"\\:\0", 3)) != std::wstring::npos) {
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t end = name.find(L'/', start);
        const std::wstring part =
            name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // A trailing slash fails here too: for "a/" the second round starts at the name's end and
        // gets an empty part.
        if (part.empty() || part == L"." || part == L"..") {
            return false;
        }
        if (end == std::wstring::npos) {
            return true;
        }
        start = end + 1;
    }
}

std::wstring ResourceName::FileNameOf(const std::wstring& name)
{
    const size_t slash = name.find_last_of(L"/\\");
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

bool ResourceName::ResolvesInside(const std::wstring& folder, const std::wstring& path)
{
    const QString root = QDir(QString::fromStdWString(folder)).canonicalPath();
    // Only the folder is resolved, so the file itself need not exist yet.
    const QString dir = QFileInfo(QString::fromStdWString(path)).absoluteDir().canonicalPath();
    // canonicalPath is empty for a missing folder. The added slash keeps "/data/res2" from passing
    // as inside "/data/res".
    return !root.isEmpty() && !dir.isEmpty() && (dir == root || dir.startsWith(root + QLatin1Char('/')));
}

} // namespace kvo::api
