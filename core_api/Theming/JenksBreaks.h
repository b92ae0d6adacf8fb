#pragma once
// Jenks natural breaks: the division of sorted values into classes that minimises the sum of
// squared deviations from the class means (the optimal one-dimensional k-means).
//
// The classic dynamic programme (Jenks 1977) tries every lower class limit of every row: time
// n^2 x k, too slow for more than a few thousand values, which is why desktop tools sample.
// The cost matrix of this problem is Monge, so the leftmost optimal limit of a class never
// moves left as the row grows; divide and conquer over the rows then finds the same optimum,
// with the same tie rule (the smaller lower limit wins), in n log n x k time and n x k memory.

#include "core_api/CoreApiExport.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace kvo {

class YMR_COREAPI_EXPORT JenksBreaks
{
public:
    // Zero-based index of the first value of each class, classes ascending (the first is 0),
    // for data sorted ascending. classes is capped at data.size(); empty data or 0 classes give
    // an empty result. progress, when set, is called with a value from 0 to 100.
    static std::vector<size_t> classStarts(const std::vector<double>& data, unsigned classes,
                                           const std::function<void(int)>& progress = {});
};

} // namespace kvo
