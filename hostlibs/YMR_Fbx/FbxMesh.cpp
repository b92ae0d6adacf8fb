/*
 * Loads a 3D model through assimp into plain lists of materials and triangle meshes, and writes
 * them out as an .sff file with its textures beside it. Load copies all it needs, so the assimp
 * scene is gone once it returns. Positions are kept as assimp delivers them; the load flags are
 * applied afresh whenever bounds, triangles or the output are computed, so a changed flag takes
 * effect on the next call. Anchor, scaling, rotation and translation matter only to createSffFile
 * and must be set before it.
 */
#include "YMR_Fbx/FbxMesh.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Fbx/LogSources.h"
#include "YMR_Fbx/SffFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace kvo {

namespace {
// The formats offered for import; each is offered only when the reader knows it.
const wchar_t* const kExtensions[] = {L".fbx", L".obj", L".dae", L".3ds",   L".gltf", L".glb",
                                      L".ply", L".stl", L".lwo", L".blend", L".x3d",  L".off"};

// A texture of a material: a file in the model's folder, or bytes embedded in the model.
struct TextureSource
{
    std::wstring file;          // absolute path, empty when embedded or none
    std::vector<uint8_t> bytes; // embedded, already in a file format
    std::wstring extension;     // of the embedded bytes, with its dot
    std::wstring name;          // the name the model gives (for messages and output names)
};

// Opaque white unless the model says otherwise. The fourth value is the opacity.
struct MaterialData
{
    std::array<float, 4> diffuse{{1.0f, 1.0f, 1.0f, 1.0f}};
    TextureSource texture;
};

// Positions, normals and uvs run in parallel, one entry per vertex, and the indices come in
// threes. Load fills normals and uvs even where the model has none, so createSffFile can read all
// three lists with one index.
struct MeshData
{
    unsigned material = 0;
    std::vector<FbxMesh::Point3> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> indices;
};

// Compares canonical paths, in which links and ".." are resolved, so "../other.png" or a link
// leading out of the folder is refused. The added slash keeps the folder "model" from matching
// "model2/a.png". A path that does not exist has an empty canonical form and is refused too.
bool inside(const QString& folder, const QString& path)
{
    const QString base = QDir(folder).canonicalPath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !base.isEmpty() && !file.isEmpty() && file.startsWith(base + QLatin1Char('/'));
}

// Where the texture a model names lies, if it lies in the model's folder: the name itself
// when relative, else (a path of another machine) the file of that name beside the model.
std::wstring resolveTexture(const QString& modelFolder, const QString& named)
{
    QString name = named;
    // Backslashes become slashes so that the folder part of a Windows path can be split off on
    // every platform: "C:\art\wall.png" then has the file name "wall.png".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute =
        name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name[1] == QLatin1Char(':'));
    if (!absolute) {
        const QString candidate = QDir(modelFolder).filePath(name);
        if (QFileInfo(candidate).isFile() && inside(modelFolder, candidate)) {
            return QFileInfo(candidate).canonicalFilePath().toStdWString();
        }
    }
    // A relative name that was not found gets here too: "textures/wall.png" is then looked for as
    // "wall.png" beside the model.
    const QString beside = QDir(modelFolder).filePath(QFileInfo(name).fileName());
    if (QFileInfo(beside).isFile() && inside(modelFolder, beside)) {
        return QFileInfo(beside).canonicalFilePath().toStdWString();
    }
    return {};
}

TextureSource textureOf(const aiScene* scene, const aiMaterial* material, const QString& modelFolder)
{
    TextureSource t;
    aiString path;
    // The base colour slot is tried only when there is no diffuse texture. With neither, the
    // source stays empty and without a name.
    if (material->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
        material->GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS) {
        return t;
    }
    t.name = U2W(path.C_Str());
    if (const aiTexture* embedded = scene->GetEmbeddedTexture(path.C_Str())) {
        if (embedded->mHeight == 0) {
            // Compressed: mWidth bytes of a file, its format in the hint.
            const auto* p = reinterpret_cast<const uint8_t*>(embedded->pcData);
            t.bytes.assign(p, p + embedded->mWidth);
            t.extension = L"." + U2W(embedded->achFormatHint);
        } else {
            QImage image(static_cast<int>(embedded->mWidth), static_cast<int>(embedded->mHeight),
                         QImage::Format_ARGB32);
            for (unsigned y = 0; y < embedded->mHeight; ++y) {
                for (unsigned x = 0; x < embedded->mWidth; ++x) {
                    // Texels lie row by row: in an image 4 wide, pixel (1, 2) is entry 2 * 4 + 1 =
                    // 9.
                    const aiTexel& c = embedded->pcData[y * embedded->mWidth + x];
                    image.setPixel(static_cast<int>(x), static_cast<int>(y), qRgba(c.r, c.g, c.b, c.a));
                }
            }
            // Raw texels have no file format of their own, so they are encoded as PNG. After that
            // both kinds of embedded texture are bytes that createSffFile can write out unchanged.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            t.bytes.assign(png.begin(), png.end());
            t.extension = L".png";
        }
        return t;
    }
    t.file = resolveTexture(modelFolder, QString::fromUtf8(path.C_Str()));
    // The name stays set although no file was found, so createSffFile can still pass it on when
    // textures are skipped.
    if (t.file.empty()) {
        KVO_LOG_WARN(logsrc::FbxMesh, L"Texture " + t.name + L" is not in the model's folder; left out.");
    }
    return t;
}

using Mat3 = std::array<std::array<double, 3>, 3>;

// Turns about the fixed axes, for column vectors. With 90 degrees about x and 90 about z, the
// point (0, 1, 0) goes to (0, 0, 1) and stays there; with z first it would end at (-1, 0, 0), so
// the order of the products matters.
Mat3 rotation(const FbxMesh::Vec3f& degrees)
{
    const double k = std::acos(-1.0) / 180.0;
    const double ax = degrees[0] * k, ay = degrees[1] * k, az = degrees[2] * k;
    const Mat3 rx{{{1, 0, 0}, {0, std::cos(ax), -std::sin(ax)}, {0, std::sin(ax), std::cos(ax)}}};
    const Mat3 ry{{{std::cos(ay), 0, std::sin(ay)}, {0, 1, 0}, {-std::sin(ay), 0, std::cos(ay)}}};
    const Mat3 rz{{{std::cos(az), -std::sin(az), 0}, {std::sin(az), std::cos(az), 0}, {0, 0, 1}}};
    auto mul = [](const Mat3& a, const Mat3& b) {
        Mat3 r{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                for (int n = 0; n < 3; ++n) {
                    r[i][j] += a[i][n] * b[n][j];
                }
            }
        }
        return r;
    };
    return mul(rz, mul(ry, rx)); // x first, then y, then z
}
std::string metadataText(const aiMetadataEntry& e)
{
    // The value is stored untyped, so the type tag decides how its bytes are read. Types not
    // listed give an empty text.
    switch (e.mType) {
    case AI_BOOL:
        return *static_cast<const bool*>(e.mData) ? "true" : "false";
    case AI_INT32:
        return std::to_string(*static_cast<const int32_t*>(e.mData));
    case AI_UINT64:
        return std::to_string(*static_cast<const uint64_t*>(e.mData));
    case AI_FLOAT:
    case AI_DOUBLE: {
        std::ostringstream out;
        out.precision(17);
        out << (e.mType == AI_FLOAT ? double(*static_cast<const float*>(e.mData))
                                    : *static_cast<const double*>(e.mData));
        return out.str();
    }
    case AI_AISTRING:
        return static_cast<const aiString*>(e.mData)->C_Str();
    default:
        return std::string();
    }
}

// The length unit an FBX file states: its "UnitScaleFactor", centimetres per unit.
bool fbxUnit(const aiMetadata& meta, double& metres)
{
    double factor = 0;
    float single = 0;
    // Get succeeds only when the stored type matches the one asked for, so the factor is tried as
    // float and then as double.
    if (meta.Get("UnitScaleFactor", single)) {
        factor = single;
    } else if (!meta.Get("UnitScaleFactor", factor)) {
        return false;
    }
    // A zero, negative or non-finite factor would flatten, mirror or destroy the coordinates, so
    // it counts as not stated. A factor of 100 gives 1 metre per unit, 2.54 gives 0.0254.
    if (!std::isfinite(factor) || factor <= 0) {
        return false;
    }
    metres = factor / 100.0;
    return true;
}

// What the file says of its frame: the up axis (FBX settings; glTF is Y up by definition), the
// length unit (metres per unit; 0 when the format states none) and the properties of a node
// "Georeference".
void readFileFrame(const aiScene& scene, const std::wstring& path, int32_t& up, double& unit,
                   std::vector<std::pair<std::string, std::string>>& georeference)
{
    int32_t axis = 0;
    const QString ext = QFileInfo(QString::fromStdWString(path)).suffix().toLower();
    // Formats not named in this chain leave the unit as the caller set it, which is 0 (not stated)
    // when Load calls.
    if (ext == QStringLiteral("fbx")) {
        if (!scene.mMetaData || !fbxUnit(*scene.mMetaData, unit)) {
            unit = 0.01; // the format's own unit where the file does not state one
        }
    } else if (ext == QStringLiteral("gltf") || ext == QStringLiteral("glb")) {
        unit = 1.0; // metres by definition
    } else if (ext == QStringLiteral("dae")) {
        unit = 1.0; // the reader scales by the file's <unit meter=...> (metres when absent)
    }
    if (scene.mMetaData && scene.mMetaData->Get("UpAxis", axis) && ext == QStringLiteral("fbx")) {
        int32_t sign = 1;
        scene.mMetaData->Get("UpAxisSign", sign);
        // Axis 1 is y and 2 is z. An x axis or a z axis pointing down matches neither flag and
        // gives -1, on which Load keeps the default up axis.
        up = axis == 2 && sign > 0 ? ModelLoadFlags::ZUp : axis == 1 ? ModelLoadFlags::YUp : -1;
    } else if (ext == QStringLiteral("gltf") || ext == QStringLiteral("glb")) {
        up = ModelLoadFlags::YUp;
    }
    // Walks the node tree without recursion; entries are taken from the back, so the last child is
    // visited first. The first matching node with metadata ends the search, so properties of two
    // such nodes are not mixed.
    std::vector<const aiNode*> queue{scene.mRootNode};
    while (!queue.empty()) {
        const aiNode* n = queue.back();
        queue.pop_back();
        if (std::string(n->mName.C_Str()) == "Georeference" && n->mMetaData) {
            for (unsigned i = 0; i < n->mMetaData->mNumProperties; ++i) {
                const std::string key = n->mMetaData->mKeys[i].C_Str();
                // Other properties of the node are passed over, so the list holds no more than the
                // keys the exporter writes.
                if (key == "OffsetX" || key == "OffsetY" || key == "OffsetZ" || key == "CoordinateSystem" ||
                    key == "UpAxis") {
                    georeference.emplace_back(key, metadataText(n->mMetaData->mValues[i]));
                }
            }
            return;
        }
        queue.insert(queue.end(), n->mChildren, n->mChildren + n->mNumChildren);
    }
}

} // namespace

// Holds what Load read from the file together with the settings that the setters change
// afterwards. The geometry itself is not altered by a setter.
struct FbxMesh::Impl
{
    std::wstring path;
    std::vector<MaterialData> materials;
    std::vector<MeshData> meshes;
    ModelLoadFlags flags;
    int32_t fileUp = -1; // the up axis the file states; -1 when it does not say
    double fileUnit = 0; // metres per unit of the coordinates as read; 0 when the format does not say
    std::vector<std::pair<std::string, std::string>> georeference;
    // As createSffFile reads it: 1 is the centre of the box's bottom, 2 the centre of the box, 3
    // its minimum corner; other values keep the model's own origin.
    int anchor = 0;
    Vec3f translation{{0, 0, 0}};
    Vec3f rotationDegrees{{0, 0, 0}};
    Vec3f scaling{{1, 1, 1}};

    // A file point with the flags applied.
    Point3 flagged(const Point3& p) const
    {
        // A unit the user chose wins; otherwise the file's own, else coordinates as stored.
        const double s = flags.units != ModelLoadFlags::AsStored ? flags.unitScale()
                         : fileUnit > 0                          ? fileUnit
                                                                 : 1.0;
        // A quarter turn about x that brings y up to z and keeps the handedness: at scale 1 the
        // point (1, 2, 3) becomes (1, -3, 2).
        if (flags.upAxis == ModelLoadFlags::YUp) {
            return Point3{{p[0] * s, -p[2] * s, p[1] * s}};
        }
        return Point3{{p[0] * s, p[1] * s, p[2] * s}};
    }
    // Must make the same turn as flagged(), or the shading would not fit the shape. The unit scale
    // is left out because it is equal on all axes and does not change a direction.
    std::array<double, 3> flaggedNormal(const std::array<float, 3>& n) const
    {
        if (flags.upAxis == ModelLoadFlags::YUp) {
            return {n[0], -double(n[2]), n[1]};
        }
        return {n[0], n[1], n[2]};
    }
    // Goes through every vertex on each call and applies the current flags, so callers that need
    // the box repeatedly should keep it. Without vertices the box stays empty.
    ymr::BBox3d bounds() const
    {
        ymr::BBox3d box;
        for (const MeshData& m : meshes) {
            for (const Point3& p : m.positions) {
                box.add(flagged(p));
            }
        }
        return box;
    }
};

FbxMesh::FbxMesh(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

FbxMesh::~FbxMesh() = default;

// Returns null with the reason in error when the file is missing, assimp refuses it or no triangle
// remains; on success error is left as it was.
std::shared_ptr<FbxMesh> FbxMesh::Load(const std::wstring& path, std::wstring& error)
{
    if (!QFileInfo(QString::fromStdWString(path)).isFile()) {
        error = L"no such file";
        return nullptr;
    }
    // Owns the scene and frees it on return, so what the mesh keeps has to be copied.
    Assimp::Importer importer;
    // Points and lines are sorted out, and their meshes dropped.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Triangulating and then sorting by primitive type leaves meshes of triangles alone. Normals
    // are generated only for meshes that have none.
    const aiScene* scene = importer.ReadFile(
        W2U(path), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenNormals |
                       aiProcess_SortByPType | aiProcess_ValidateDataStructure);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // The frame is read before the nodes are flattened away.
    if (scene) {
        readFileFrame(*scene, path, impl->fileUp, impl->fileUnit, impl->georeference);
        // This step can fail and return null just as reading can, so the test for null comes after
        // it and covers both.
        scene = importer.ApplyPostProcessing(aiProcess_PreTransformVertices);
    }
    if (!scene) {
        error = U2W(importer.GetErrorString());
        return nullptr;
    }
    // A negative value means that the file does not say, or states an axis no flag stands for; the
    // default flag then stays.
    if (impl->fileUp >= 0) {
        impl->flags.upAxis = impl->fileUp;
    }
    const QString folder = QFileInfo(QString::fromStdWString(path)).absolutePath();
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial* material = scene->mMaterials[i];
        MaterialData m;
        aiColor4D diffuse(1, 1, 1, 1);
        if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) {
            // The alpha of the colour is not used; the separate opacity property below sets the
            // fourth value, which is 1 when the material has none.
            m.diffuse = {diffuse.r, diffuse.g, diffuse.b, 1.0f};
        }
        float opacity = 1.0f;
        if (material->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS) {
            m.diffuse[3] = opacity;
        }
        m.texture = textureOf(scene, material, folder);
        // Every material is stored, textured or not, because the meshes refer to them by position.
        impl->materials.push_back(std::move(m));
    }
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh->mNumVertices == 0) {
            continue;
        }
        MeshData m;
        m.material = mesh->mMaterialIndex;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            m.positions.push_back(Point3{{p.x, p.y, p.z}});
            // Missing normals point up and missing texture coordinates are (0, 0), which keeps
            // these lists as long as the positions.
            const aiVector3D n = mesh->HasNormals() ? mesh->mNormals[v] : aiVector3D(0, 0, 1);
            m.normals.push_back({n.x, n.y, n.z});
            const aiVector3D uv =
                mesh->HasTextureCoords(0) ? mesh->mTextureCoords[0][v] : aiVector3D(0, 0, 0);
            m.uvs.push_back({uv.x, uv.y});
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // Leaving out faces with another number of corners keeps the indices a multiple of
            // three.
            if (face.mNumIndices == 3) {
                m.indices.insert(m.indices.end(), face.mIndices, face.mIndices + 3);
            }
        }
        if (!m.indices.empty()) {
            impl->meshes.push_back(std::move(m));
        }
    }
    if (impl->meshes.empty()) {
        error = L"the model holds no triangle";
        return nullptr;
    }
    return std::shared_ptr<FbxMesh>(new FbxMesh(std::move(impl)));
}

// Which readers exist depends on how assimp was built, so each extension is checked against the
// importer before it is handed out.
void FbxMesh::GetExtensions(IEnumerate<const wchar_t*>& out)
{
    Assimp::Importer importer;
    for (const wchar_t* e : kExtensions) {
        if (importer.IsExtensionSupported(W2U(e))) {
            out(e);
        }
    }
}

const std::wstring& FbxMesh::path() const
{
    return d->path;
}

void FbxMesh::setFlags(const ModelLoadFlags& flags)
{
    d->flags = flags;
}

const ModelLoadFlags& FbxMesh::flags() const
{
    return d->flags;
}

bool FbxMesh::fileUpAxis(int32_t& upAxis) const
{
    if (d->fileUp < 0) {
        return false;
    }
    upAxis = d->fileUp;
    return true;
}

bool FbxMesh::fileUnit(double& metresPerUnit) const
{
    // Written as a negation so that a NaN would count as not stated too.
    if (!(d->fileUnit > 0)) {
        return false;
    }
    metresPerUnit = d->fileUnit;
    return true;
}

const std::vector<std::pair<std::string, std::string>>& FbxMesh::georeference() const
{
    return d->georeference;
}

ymr::BBox3d FbxMesh::getBounds() const
{
    return d->bounds();
}

// Each three consecutive points are a triangle, and shared vertices are repeated: two triangles
// over four vertices give six points. The flags are applied, the placement is not.
std::vector<FbxMesh::Point3> FbxMesh::getTriangles() const
{
    std::vector<Point3> corners;
    for (const MeshData& m : d->meshes) {
        for (uint32_t i : m.indices) {
            corners.push_back(d->flagged(m.positions[i]));
        }
    }
    return corners;
}

void FbxMesh::setAnchorType(int anchor)
{
    d->anchor = anchor;
}

void FbxMesh::setTranslation(const Vec3f& t)
{
    d->translation = t;
}

// Kept in degrees; createSffFile builds the matrix, turning about x, then y, then z.
void FbxMesh::setRotation(const Vec3f& degrees)
{
    d->rotationDegrees = degrees;
}

void FbxMesh::setScaling(const Vec3f& s)
{
    d->scaling = s;
}

// Takes each vertex through flags, anchor, scaling, rotation and translation, in that order;
// without applyPlacement only the flags act. A texture that cannot be written is logged and left
// out, while a failure to write the .sff file itself makes the result false.
bool FbxMesh::createSffFile(const std::wstring& sffPath, bool applyPlacement, bool skipTextures) const
{
    const ymr::BBox3d box = d->bounds();
    Point3 anchor{{0, 0, 0}};
    if (applyPlacement && !box.isEmpty()) {
        const double cx = (box.min[0] + box.max[0]) / 2, cy = (box.min[1] + box.max[1]) / 2;
        // The box already has the flags applied, as have the points the anchor is subtracted from.
        // For a box from (0, 0, 0) to (4, 2, 10), type 1 gives (2, 1, 0), type 2 gives (2, 1, 5)
        // and type 3 gives (0, 0, 0).
        switch (d->anchor) {
        case 1:
            anchor = Point3{{cx, cy, box.min[2]}};
            break;
        case 2:
            anchor = Point3{{cx, cy, (box.min[2] + box.max[2]) / 2}};
            break;
        case 3:
            anchor = box.min;
            break;
        default:
            break;
        }
    }
    const Mat3 r = rotation(applyPlacement ? d->rotationDegrees : Vec3f{{0, 0, 0}});
    const Vec3f s = applyPlacement ? d->scaling : Vec3f{{1, 1, 1}};
    const Vec3f t = applyPlacement ? d->translation : Vec3f{{0, 0, 0}};

    SffFile out;
    const QString sffFolder = QFileInfo(QString::fromStdWString(sffPath)).absolutePath();
    std::set<std::wstring> usedNames;
    std::map<std::wstring, std::wstring> written; // source file -> name beside the .sff
    for (size_t i = 0; i < d->materials.size(); ++i) {
        const MaterialData& m = d->materials[i];
        SffFile::Material material;
        material.diffuse = m.diffuse;
        const TextureSource& tex = m.texture;
        if (!skipTextures && (!tex.file.empty() || !tex.bytes.empty())) {
            std::wstring name;
            // A file that several materials use is copied once. Embedded textures have no path to
            // recognise them by, so each material writes its own.
            if (!tex.file.empty() && written.count(tex.file)) {
                name = written[tex.file];
            } else {
                // Embedded textures are named after the output and the material's index: material
                // 3 of "house.sff" with PNG bytes gives "house_texture3.png".
                const QString base =
                    tex.file.empty()
                        ? QStringLiteral("%1_texture%2")
                              .arg(QFileInfo(QString::fromStdWString(sffPath)).completeBaseName())
                              .arg(i)
                        : QFileInfo(QString::fromStdWString(tex.file)).completeBaseName();
                const QString ext =
                    tex.file.empty()
                        ? QString::fromStdWString(tex.extension)
                        : QStringLiteral(".") + QFileInfo(QString::fromStdWString(tex.file)).suffix();
                name = (base + ext).toStdWString();
                // Different sources can share a file name: after "a/wall.png" has taken
                // "wall.png", "b/wall.png" becomes "wall_2.png".
                for (int n = 2; usedNames.count(name); ++n) {
                    name = (base + QStringLiteral("_%1").arg(n) + ext).toStdWString();
                }
                const QString target = QDir(sffFolder).filePath(QString::fromStdWString(name));
                bool ok = true;
                if (!tex.file.empty()) {
                    // When the output goes into the model's own folder the source may already be
                    // the target. Removing the target would then delete the source, so nothing is
                    // copied. Otherwise an existing file must go first, because QFile::copy does
                    // not overwrite.
                    if (QFileInfo(target).canonicalFilePath() != QString::fromStdWString(tex.file)) {
                        QFile::remove(target);
                        ok = QFile::copy(QString::fromStdWString(tex.file), target);
                    }
                    written[tex.file] = name;
                } else {
                    QFile file(target);
                    ok = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(tex.bytes.data()),
                                    static_cast<qint64>(tex.bytes.size())) == qint64(tex.bytes.size());
                }
                if (!ok) {
                    KVO_LOG_WARN(logsrc::FbxMesh, L"Cannot write the texture " + tex.name + L" beside " +
                                                      sffPath + L"; left out.");
                    name.clear();
                }
                usedNames.insert(name);
            }
            material.texture = name;
        } else if (skipTextures && !tex.name.empty()) {
            // No file is written here; the material just names the texture, without its folder.
            material.texture = QFileInfo(QString::fromStdWString(tex.name)).fileName().toStdWString();
        }
        out.materials.push_back(material);
    }
    for (const MeshData& m : d->meshes) {
        SffFile::Mesh mesh;
        // An index beyond the list falls back on the first material.
        mesh.material = m.material < out.materials.size() ? m.material : 0;
        mesh.vertices.resize(m.positions.size());
        for (size_t v = 0; v < m.positions.size(); ++v) {
            const Point3 p = d->flagged(m.positions[v]);
            double q[3];
            for (int k = 0; k < 3; ++k) {
                // Scaling acts about the anchor, and the anchor ends up at the translation. With
                // anchor (2, 1, 0), scaling 2, no rotation and translation (10, 0, 0), the point
                // (3, 1, 0) goes to (12, 0, 0).
                q[k] = (p[k] - anchor[k]) * s[k];
            }
            // Dividing by the scaling keeps normals upright on a stretched surface: under scaling
            // (2, 1, 1) the edge (1, -1, 0) becomes (2, -1, 0) and its normal (1, 1, 0) becomes
            // (0.5, 1, 0), still at right angles. A factor of 0 is replaced by 1 to avoid dividing
            // by zero.
            const auto fn = d->flaggedNormal(m.normals[v]);
            // Normals take the inverse scaling, then the rotation.
            double nn[3] = {fn[0] / (s[0] ? s[0] : 1), fn[1] / (s[1] ? s[1] : 1), fn[2] / (s[2] ? s[2] : 1)};
            double rn[3] = {0, 0, 0};
            SffFile::Vertex& out_v = mesh.vertices[v];
            for (int row = 0; row < 3; ++row) {
                double rp = 0;
                for (int k = 0; k < 3; ++k) {
                    rp += r[row][k] * q[k];
                    rn[row] += r[row][k] * nn[k];
                }
                out_v.position[row] = static_cast<float>(rp + t[row]);
            }
            // The inverse scaling changes the length, so the normal is brought back to 1; one of
            // zero length becomes (0, 0, 1).
            const double len = std::sqrt(rn[0] * rn[0] + rn[1] * rn[1] + rn[2] * rn[2]);
            for (int k = 0; k < 3; ++k) {
                out_v.normal[k] = static_cast<float>(len > 0 ? rn[k] / len : (k == 2 ? 1 : 0));
            }
            out_v.uv[0] = m.uvs[v][0];
            out_v.uv[1] = m.uvs[v][1];
        }
        mesh.indices = m.indices;
        out.meshes.push_back(std::move(mesh));
    }
    // The textures are written before this, so they stay in the folder even when the .sff file
    // fails.
    if (!out.write(sffPath)) {
        KVO_LOG_ERROR(logsrc::FbxMesh, L"Cannot write " + sffPath);
        return false;
    }
    return true;
}

} // namespace kvo
