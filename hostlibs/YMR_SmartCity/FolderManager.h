#pragma once
// The folders the generator reads from: the model's files folder and the resource folder.

#include "YMR_Core/PathResolver.h"

#include <string>
#include <vector>

namespace kvo {

class FolderManager
{
public:
    FolderManager(const std::wstring& filesFolder, const std::wstring& resourceFolder);

    const std::wstring& filesFolder() const { return m_files; }
    const std::wstring& resourceFolder() const { return m_resources; }
    // Where styles are looked up, the model's own first: "<files>/Styles/", "<resources>/styles/".
    std::vector<std::wstring> styleRootFolders() const;
    // Where the resource paths of generated content are looked up: the files folder, then the
    // resource folder (those that are set).
    PathResolver resourcesPathResolver() const;

private:
    std::wstring m_files;
    std::wstring m_resources;
};

} // namespace kvo
