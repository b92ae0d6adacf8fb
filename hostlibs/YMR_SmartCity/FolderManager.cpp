/*
 * Turns two folder settings, either of which may be empty, into ordered lookup lists for styles
 * and resources, the model's own folder first.
 */
#include "YMR_SmartCity/FolderManager.h"

#include "YMR_Core/File.h"

namespace kvo {

FolderManager::FolderManager(const std::wstring& filesFolder, const std::wstring& resourceFolder)
    : m_files(filesFolder), m_resources(resourceFolder)
{
}

std::vector<std::wstring> FolderManager::styleRootFolders() const
{
    std::vector<std::wstring> roots;
    if (!m_files.empty()) {
        roots.push_back(File::ConcatPaths(m_files, L"Styles/"));
    }
    if (!m_resources.empty()) {
        // Lower case here but "Styles/" above: the two names differ on a case-sensitive file
        // system.
        roots.push_back(File::ConcatPaths(m_resources, L"styles/"));
    }
    return roots;
}

PathResolver FolderManager::resourcesPathResolver() const
{
    PathResolver resolver;
    for (const std::wstring& folder : {m_files, m_resources}) {
        if (!folder.empty()) {
            resolver.push(folder);
        }
    }
    return resolver;
}

} // namespace kvo
