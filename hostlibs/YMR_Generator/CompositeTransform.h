#pragma once
// A chain of transformations applied in the order they were added. An empty chain leaves
// points as they are. Steps are shared, not copied.

#include "YMR_Core/SRSTransform.h"
#include "YMR_Generator/GeoTransform.h"

#include <vector>

namespace kvo {

class CompositeTransform : public GeoTransform
{
public:
    void add(const GeoTransformPtr& step);
    // A change of coordinate system as one step (nothing is added for an empty pointer).
    void add(const SRSTransformPtr& step);
    bool empty() const { return m_steps.empty(); }
    size_t size() const { return m_steps.size(); }
    bool apply(double& x, double& y, double& z) const override;
    // True when every step is (an empty chain too).
    bool isIdentity() const override;

private:
    std::vector<GeoTransformPtr> m_steps;
};

using CompositeTransformPtr = std::shared_ptr<CompositeTransform>;

} // namespace kvo
