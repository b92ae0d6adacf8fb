#pragma once
// The folders the generator reads from: the model's files folder and the resource folder.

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

private:
    std::wstring m_files;
    std::wstring m_resources;
};

} // namespace kvo
