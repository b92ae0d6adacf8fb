#pragma once
// Reads the area of interest of a store file: a GeoJSON geometry object ("type" and
// "coordinates") of a point, line string, polygon or their multi forms, the inverse of
// GeometryBuffer::ToGeoJson. Returns an empty pointer for anything else (unknown type, a
// position that is not two or three numbers, a wrong nesting).

#include "YMR_Core/Dom.h"
#include "YMR_Core/GeometryBuffer.h"

#include <memory>

namespace kvo {

std::shared_ptr<GeometryBuffer> regionFromGeoJson(const Dom& geometry);

} // namespace kvo
