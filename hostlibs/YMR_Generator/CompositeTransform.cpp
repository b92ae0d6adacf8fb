/*
 * Runs a point through a list of steps, each working on the result of the one before. Both add
 * methods fill the same list and skip null pointers, so the loops call the steps unchecked.
 */
#include "YMR_Generator/CompositeTransform.h"

namespace kvo {

namespace {
// Adapts an SRSTransform to the GeoTransform interface, so that the list needs just one type.
class SrsStep : public GeoTransform
{
public:
    explicit SrsStep(SRSTransformPtr tf) : m_tf(std::move(tf)) {}
    bool apply(double& x, double& y, double& z) const override { return m_tf->Transform(x, y, z); }
    bool isIdentity() const override { return m_tf->IsIdentity(); }

private:
    SRSTransformPtr m_tf;
};
} // namespace

void CompositeTransform::add(const GeoTransformPtr& step)
{
    if (step) {
        m_steps.push_back(step);
    }
}

void CompositeTransform::add(const SRSTransformPtr& step)
{
    if (step) {
        m_steps.push_back(std::make_shared<SrsStep>(step));
    }
}

bool CompositeTransform::apply(double& x, double& y, double& z) const
{
    // Works on copies: when a later step fails, the caller's point keeps its values although
    // earlier steps succeeded.
    double px = x, py = y, pz = z;
    for (const GeoTransformPtr& step : m_steps) {
        if (!step->apply(px, py, pz)) {
            return false;
        }
    }
    x = px, y = py, z = pz;
    return true;
}

bool CompositeTransform::isIdentity() const
{
    for (const GeoTransformPtr& step : m_steps) {
        if (!step->isIdentity()) {
            return false;
        }
    }
    return true;
}

} // namespace kvo
