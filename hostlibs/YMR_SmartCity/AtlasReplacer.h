#pragma once
// Finds the files of the generator's textures: a texture name (relative, as styles and models
// give it) is looked up in the resolver's folders in order, then in the model's files folder.

#include "YMR_Core/PathResolver.h"

#include <string>

namespace kvo {

class AtlasReplacer
{
public:
    AtlasReplacer(PathResolver resolver, const std::wstring& filesFolder);

    // The absolute path of the texture; an absolute name stays as it is (cleaned). Empty when
    // no folder holds it.
    std::wstring replace(const std::wstring& texture) const;

private:
    PathResolver m_resolver;
};

} // namespace kvo
