/*
 * Converts a material style to and from its document form, checking the type mark before anything
 * is read.
 */
#include "YMR_SmartCity/MaterialStyle.h"

#include "YMR_Core/Dom.h"

namespace kvo {

void MaterialStyle::to(Dom& doc) const
{
    doc = Dom(Dom::Object);
    doc[L"type"] = Dom(L"material");
    Dom color;
    colorToDom(color, diffuse);
    doc[L"diffuse"] = color;
    if (!diffuseTexture.empty()) {
        doc[L"diffuseTexture"] = Dom(diffuseTexture);
    }
}

bool MaterialStyle::from(const Dom& doc)
{
    if (!doc.isObject() || doc[L"type"].asString() != L"material") {
        return false;
    }
    // Starts from the defaults, so a document without a diffuse colour gives opaque white, not
    // this style's former colour.
    MaterialStyle read;
    if (doc.has(L"diffuse") && !colorFromDom(read.diffuse, doc[L"diffuse"])) {
        return false;
    }
    read.diffuseTexture = doc[L"diffuseTexture"].asString();
    *this = read;
    return true;
}

} // namespace kvo
