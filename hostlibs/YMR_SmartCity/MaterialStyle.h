#pragma once
// A style of the city generator that paints a surface with one material: a diffuse colour
// and an optional diffuse texture (a model-relative path). Its document form:
//   {"type": "material", "diffuse": [r, g, b, a], "diffuseTexture": "<path>"}
// ("diffuseTexture" only when there is one).

#include "YMR_Core/Color.h"

#include <string>

namespace kvo {

class Dom;

struct MaterialStyle
{
    ymr::Color diffuse{255, 255, 255, 255};
    std::wstring diffuseTexture;

    void to(Dom& doc) const;
    // False, style unchanged, unless doc is a material style.
    bool from(const Dom& doc);
};

} // namespace kvo
