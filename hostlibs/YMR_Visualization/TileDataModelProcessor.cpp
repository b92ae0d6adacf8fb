/*
 * Turns generated city features and ground into the meshes, model instances and annotations of one
 * tile. Results gather in a single TileData, made on first use, so a run that stores nothing
 * leaves the pointer null. World coordinates have the origin subtracted on their way in. Both
 * terrain paths first flatten the visible triangles to loose corners; the plain one draws them in
 * one colour, the textured one has GroundDrape split them by image.
 */
#include "YMR_Visualization/TileDataModelProcessor.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Visualization/GroundDrape.h"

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

// The origin is subtracted in double before the result is narrowed to float. Near 500000 a float
// moves in steps of about 0.03, while 500012.25 less an origin of 500000 gives 12.25 exactly.
void TileDataModelProcessor::addMesh(uint32_t material, const std::vector<TinSurface::Point3>& positions,
                                     const std::vector<uint32_t>& indices,
                                     const std::vector<std::array<float, 2>>* uvs)
{
    TileData::Mesh mesh;
    mesh.material = material;
    mesh.vertices.resize(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        for (int d = 0; d < 3; ++d) {
            mesh.vertices[i].position[d] = float(positions[i][d] - m_origin[d]);
        }
        // A uvs list shorter than the positions is accepted: the vertices past its end keep the uv
        // a new vertex starts with.
        if (uvs && i < uvs->size()) {
            mesh.vertices[i].uv[0] = (*uvs)[i][0];
            mesh.vertices[i].uv[1] = (*uvs)[i][1];
        }
    }
    mesh.indices = indices;
    tile().meshes.push_back(std::move(mesh));
}

bool TileDataModelProcessor::processFeature(const GeneratedFeature& feature)
{
    // An annotation with geometry yields text only, and its meshes or model are not looked at. One
    // without geometry goes on to the steps below like other features.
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
        // The shift by the origin stands on the left, so it acts after the model's own transform:
        // a model placed at x = 1000 with an origin at 900 ends up at 100.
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
    // The "Text" column wins when the table has one and it is filled; otherwise the feature's name
    // is shown. Without a row the annotations are still added, with empty text.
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

std::vector<TinSurface::Point3> TileDataModelProcessor::groundCorners(const TinSurface& ground)
{
    std::vector<TinSurface::Point3> corners;
    // Corners go in three at a time, and a skipped triangle adds none, so the size stays a
    // multiple of 3. A corner shared by neighbours is repeated.
    for (int64_t i = 0; i < ground.TriangleCount(); ++i) {
        TinSurface::Point3 c[3];
        if (ground.IsTriangleHidden(i) || !ground.GetTriangle(i, c[0], c[1], c[2])) {
            continue;
        }
        corners.insert(corners.end(), {c[0], c[1], c[2]});
    }
    return corners;
}

bool TileDataModelProcessor::processTerrain(const TinSurfacePtr& ground)
{
    if (!ground) {
        return true;
    }
    const std::vector<TinSurface::Point3> positions = groundCorners(*ground);
    // Since no corner is shared, each index is just its position: triangle 2 uses 6, 7 and 8.
    std::vector<uint32_t> indices(positions.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = uint32_t(i);
    }
    if (!indices.empty()) {
        addMesh(tile().material(ColorOf(ClassType::TerrainSurface), std::wstring()), positions, indices);
    }
    return true;
}

bool TileDataModelProcessor::processTexturedTerrain(const TinSurfacePtr& ground,
                                                    const std::vector<GroundTexture>& textures)
{
    if (!ground) {
        return true;
    }
    // A part's texture is an index into textures, or negative where no image lies. Each part
    // becomes its own mesh because a mesh holds one material.
    for (const GroundDrape::Mesh& part : GroundDrape::Cut(groundCorners(*ground), textures)) {
        // The image itself on the ground it covers; the ground's colour where none lies.
        const uint32_t material =
            part.texture >= 0 ? tile().material({255, 255, 255, 255}, textures[size_t(part.texture)].file())
                              : tile().material(ColorOf(ClassType::TerrainSurface), std::wstring());
        addMesh(material, part.positions, part.indices, &part.uvs);
    }
    return true;
}

} // namespace kvo
