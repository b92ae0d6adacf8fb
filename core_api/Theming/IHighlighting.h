#pragma once
// What a 3D view asks of the highlighting: per-object colours.

#include "YMR_Core/Color.h"
#include "YMR_Core/ObjectInfo.h"

#include <map>

namespace kvo {

class IHighlighting
{
public:
    // Rewrites the colours of the objects it highlights; true when it changed any colour.
    virtual bool getColors(std::map<ObjectInfo, ymr::Color>& colors) = 0;
    // True when it would change no colour.
    virtual bool isEmpty() const = 0;

protected:
    ~IHighlighting() = default;
};

} // namespace kvo
