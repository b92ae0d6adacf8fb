#pragma once
// The spatial relations of filters, shared by the SQL function and the row evaluator so that
// both back ends give the same answer.

#include "YMR_Core/GeometryBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fdo {

// A query geometry prepared once for many tests. Thread-safe to use from several threads.
class SpatialPredicate
{
public:
    // op: an ExprBuilder::SpatialOps code. An empty or invalid query geometry matches nothing.
    SpatialPredicate(int op, const kvo::GeometryBuffer& query);
    ~SpatialPredicate();
    SpatialPredicate(const SpatialPredicate&) = delete;
    SpatialPredicate& operator=(const SpatialPredicate&) = delete;

    // Relation of the feature geometry (WKB) to the query geometry: Intersects (they share a
    // point), Within (the feature lies in the query, boundary allowed), Contains (the feature
    // holds the query), Inside (the feature lies in the query's interior, touching not its
    // boundary), EnvelopeIntersects (the 2D boxes overlap). Bytes that are no WKB never match.
    bool test(const uint8_t* wkb, size_t size) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fdo
