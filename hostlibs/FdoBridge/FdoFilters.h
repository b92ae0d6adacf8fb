#pragma once
// Filters that the host's libraries build for callers: the features of an id list, and the
// features whose geometry stands in a spatial relation to a box.

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Expression.h"
#include "YMR_Core/BBox.h"
#include "YMR_Core/Enumerate.h"

#include <cstdint>
#include <string>

namespace kvo {

// "idColumn IN (ids)", matching exactly the rows whose identity is one of the ids; consumes the
// enumeration. The ids travel as one bound list, so any number of them fits in one query. No ids
// give the empty expression (no operations).
fdo::Expression CreateFdoIdInFilter(const std::wstring& idColumn, IEnumeration<int64_t>& ids);

// "geometryColumn <spatialOp> box", the box as a closed rectangle. An empty box gives a filter
// that matches nothing.
fdo::Expression CreateFdoSpatialExtentFilter(const std::wstring& geometryColumn, const ymr::BBox2d& box,
                                             fdo::ExprBuilder::SpatialOps spatialOp);

} // namespace kvo
