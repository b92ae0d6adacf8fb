#pragma once
// The 3D view of one open document, as the plug-ins see it: the view itself (camera, content,
// pictures, animation) and its sky. The host makes one per document; the document owns it.

#include "YMR_Visualization/RGXView.h"

#include <string>

namespace kvo {

class KvoView : public RGXView
{
public:
    // The sky texture (a ".dds" file); a relative path is taken from the host's resource folder.
    void setSkyPath(const std::wstring& path) { m_skyPath = path; }
    const std::wstring& getSkyPath() const { return m_skyPath; }
    // The sky as an absolute path; empty when the view has none.
    std::wstring getAbsoluteSkyPath() const;

private:
    std::wstring m_skyPath;
};

} // namespace kvo
