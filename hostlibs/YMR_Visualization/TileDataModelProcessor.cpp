#include "YMR_Visualization/TileDataModelProcessor.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityObject.h"

#include "FdoBridge/TableDef.h"

namespace kvo {

TileDataModelProcessor::TileDataModelProcessor(const ymr::Vec<3, double>& origin) : m_origin(origin) {}

ymr::Color TileDataModelProcessor::ColorOf(ClassType type)
{
    switch (type) {
    case ClassType::TerrainSurface:
        return {118, 146, 92, 255};
    case ClassType::Water:
        return {64, 112, 178, 255};
    case ClassType::Coverage:
        return {150, 186, 112, 255};
    case ClassType::Tree:
        return {46, 110, 52, 255};
    case ClassType::Road:
        return {86, 86, 90, 255};
    case ClassType::Rail:
        return {110, 96, 84, 255};
    case ClassType::Building:
        return {206, 196, 182, 255};
    case ClassType::Pipe:
    case ClassType::PipeConnector:
        return {170, 120, 60, 255};
    default:
        return {180, 180, 180, 255};
    }
}

TileData& TileDataModelProcessor::tile()
{
    if (!m_tile) {
        m_tile = std::make_shared<TileData>();
    }
    return *m_tile;
}

void TileDataModelProcessor::addMesh(uint32_t material, const std::vector<TinSurface::Point3>& positions,
                                     const std::vector<uint32_t>& indices)
{
    TileData::Mesh mesh;
    mesh.material = material;
    mesh.vertices.resize(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        for (int d = 0; d < 3; ++d) {
            mesh.vertices[i].position[d] = float(positions[i][d] - m_origin[d]);
        }
    }
    mesh.indices = indices;
    tile().meshes.push_back(std::move(mesh));
}

bool TileDataModelProcessor::processFeature(const GeneratedFeature& feature)
{
    if (feature.classType == ClassType::Annotation && feature.geometry) {
        addAnnotations(feature);
        return true;
    }
    if (!feature.meshes.empty()) {
        const uint32_t material = tile().material(ColorOf(feature.classType), std::wstring());
        for (const GeneratedFeature::Mesh& mesh : feature.meshes) {
            if (!mesh.indices.empty()) {
                addMesh(material, mesh.positions, mesh.indices);
            }
        }
    }
    if (!feature.modelFile.empty()) {
        ymr::Mat4d toTile = ymr::Mat4d::identity();
        for (int d = 0; d < 3; ++d) {
            toTile(d, 3) = -m_origin[d];
        }
        TileData::Instance inst;
        inst.transform = toTile * feature.modelTransform;
        inst.classId = feature.classId;
        inst.featureId = feature.featureId;
        tile().modelGroup(feature.modelFile).instances.push_back(inst);
    }
    return true;
}

void TileDataModelProcessor::addAnnotations(const GeneratedFeature& feature)
{
    std::wstring text;
    if (feature.row) {
        const bool hasText = feature.row->tableDef()->IndexOf(L"Text") >= 0;
        text = hasText ? feature.row->getText(L"Text") : std::wstring();
        text = text.empty() ? feature.row->getName() : text;
    }
    for (const auto& part : feature.geometry->parts()) {
        if (part.empty()) {
            continue;
        }
        TileData::Annotation a;
        a.classId = feature.classId;
        a.featureId = feature.featureId;
        a.text = W2U(text);
        a.position[0] = part.front().x - m_origin[0];
        a.position[1] = part.front().y - m_origin[1];
        a.position[2] = part.front().z - m_origin[2];
        tile().annotations.push_back(a);
    }
}

bool TileDataModelProcessor::processTerrain(const TinSurfacePtr& ground)
{
    if (!ground) {
        return true;
    }
    std::vector<TinSurface::Point3> positions;
    std::vector<uint32_t> indices;
    for (int64_t i = 0; i < ground->TriangleCount(); ++i) {
        TinSurface::Point3 c[3];
        if (ground->IsTriangleHidden(i) || !ground->GetTriangle(i, c[0], c[1], c[2])) {
            continue;
        }
        for (const auto& p : c) {
            indices.push_back(uint32_t(positions.size()));
            positions.push_back(p);
        }
    }
    if (!indices.empty()) {
        addMesh(tile().material(ColorOf(ClassType::TerrainSurface), std::wstring()), positions, indices);
    }
    return true;
}

} // namespace kvo
