#include "YMR_Data/LandXML/LandXMLSurfaceConverter.h"

#include <QString>

#include <cmath>
#include <limits>
#include <unordered_map>

namespace kvo {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Point id -> index into the surface's points. Ids are mostly numbered from 1 without gaps; a
// table then beats a hash map by far in time and memory.
class PointIndex
{
public:
    explicit PointIndex(const std::vector<uint64_t>& ids)
    {
        uint64_t maxId = 0;
        for (uint64_t id : ids) {
            maxId = std::max(maxId, id);
        }
        m_dense = maxId < 4 * static_cast<uint64_t>(ids.size()) + 1024;
        if (m_dense) {
            m_table.assign(static_cast<size_t>(maxId) + 1, kNone);
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            // The first point of an id counts, as for every other name in the file.
            if (m_dense) {
                uint32_t& slot = m_table[static_cast<size_t>(ids[i])];
                slot = slot == kNone ? static_cast<uint32_t>(i) : slot;
            } else {
                m_map.emplace(ids[i], static_cast<uint32_t>(i));
            }
        }
    }

    uint32_t find(uint64_t id) const
    {
        if (m_dense) {
            return id < m_table.size() ? m_table[static_cast<size_t>(id)] : kNone;
        }
        const auto it = m_map.find(id);
        return it == m_map.end() ? kNone : it->second;
    }

private:
    bool m_dense = true;
    std::vector<uint32_t> m_table;
    std::unordered_map<uint64_t, uint32_t> m_map;
};

} // namespace

LandXMLSurfaceConverter::LandXMLSurfaceConverter(const LandXMLParser::PointMap& pointRefs)
    : m_pointRefs(pointRefs)
{
}

TinSurfacePtr LandXMLSurfaceConverter::convert(const LX::Surface* surface, const GeoTransform* tf,
                                               const std::wstring& path) const
{
    const std::wstring& name = surface->name;
    if (QString::fromStdWString(surface->surfType).compare(QLatin1String("grid"), Qt::CaseInsensitive) == 0) {
        throw LX::Exception(L"The surface '" + name + L"' is a grid surface; only TIN surfaces are read.");
    }
    if (surface->faces.empty()) {
        throw LX::Exception(L"The surface '" + name + L"' has no faces.");
    }
    if (surface->points.size() >= kNone) {
        throw LX::Exception(L"The surface '" + name + L"' has more points than a TIN can hold.");
    }
    std::vector<TinSurface::Point3> points(surface->points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = surface->points[i];
        points[i] = TinSurface::Point3{{p[0], p[1], p[2]}};
    }
    for (const auto& [index, ref] : surface->pointRefs) {
        const auto it = m_pointRefs.find(ref);
        if (it == m_pointRefs.end() || std::isnan(it->second[2])) {
            throw LX::Exception(L"The surface '" + name + L"' refers to the point '" + ref +
                                (it == m_pointRefs.end() ? L"', which the file does not define."
                                                         : L"', which has no height."));
        }
        points[index] = it->second;
    }
    if (tf) {
        for (auto& p : points) {
            if (!tf->apply(p[0], p[1], p[2])) {
                throw LX::Exception(L"A point of the surface '" + name +
                                    L"' cannot be carried into the model's coordinate system.");
            }
        }
    }

    const PointIndex index(surface->pointIds);
    std::vector<std::array<uint32_t, 3>> triangles(surface->faces.size());
    for (size_t f = 0; f < triangles.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint64_t id = surface->faces[f][k];
            triangles[f][k] = index.find(id);
            if (triangles[f][k] == kNone) {
                throw LX::Exception(L"Face " + std::to_wstring(f + 1) + L" of the surface '" + name +
                                    L"' names the point " + std::to_wstring(id) +
                                    L", which the surface does not define.");
            }
        }
    }
    return TinSurface::CreateFromMesh(std::move(points), std::move(triangles), surface->hiddenFaces, path);
}

} // namespace kvo
