#include "YMR_Visualization/RGXGraphicsContext.h"

namespace kvo {

RGXGraphicsContext::~RGXGraphicsContext() = default;

void RGXGraphicsContext::setVisOptions(RGXVisOptions& options)
{
    m_options = options;
    ++m_optionWrites;
}

void RGXGraphicsContext::regenerateLayer(int64_t layerId)
{
    m_regenerated.push_back(layerId);
}

void RGXGraphicsContext::applyObjectColors(std::map<ObjectInfo, ymr::Color>& colors)
{
    m_applied.push_back(colors);
}

void RGXGraphicsContext::clearRecords()
{
    m_optionWrites = 0;
    m_regenerated.clear();
    m_applied.clear();
}

} // namespace kvo
