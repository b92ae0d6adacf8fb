/*
 * Keeps one process-wide list of living selectors: the constructor adds to it, the destructor
 * takes out, and Drawn picks those whose region has parts.
 */
#include "YMR_Framework/RegionSelector.h"

#include <algorithm>

namespace kvo {

namespace {

std::vector<const RegionSelector*>& liveSelectors()
{
    static std::vector<const RegionSelector*> selectors;
    return selectors;
}

} // namespace

RegionSelector::RegionSelector(int shape, QObject* parent) : QObject(parent), m_shape(shape)
{
    liveSelectors().push_back(this);
}

RegionSelector::~RegionSelector()
{
    auto& selectors = liveSelectors();
    // std::remove keeps the order of the others, so Drawn stays oldest first.
    selectors.erase(std::remove(selectors.begin(), selectors.end(), this), selectors.end());
}

void RegionSelector::setRegion(const GeometryBufferPtr& region)
{
    // The old region is not compared: setting the same pointer again emits the signal too.
    m_region = region;
    emit regionChanged();
}

std::vector<const RegionSelector*> RegionSelector::Drawn()
{
    std::vector<const RegionSelector*> drawn;
    for (const RegionSelector* selector : liveSelectors()) {
        if (selector->m_region && !selector->m_region->parts().empty()) {
            drawn.push_back(selector);
        }
    }
    return drawn;
}

} // namespace kvo
