// assimp stays inside this file.
#include "YMR_Fbx/FbxExporter.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Fbx/LogSources.h"
#include "YMR_Fbx/SffFile.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <map>
#include <sstream>

#include <unistd.h>

namespace kvo {

namespace {

// One node of the coming scene. Its meshes hold positions with the offset already taken off, still
// in double precision.
struct Node
{
    std::string name;
    std::vector<GeneratedFeature::Mesh> meshes;
};

// The node that carries where the file lies: readers show its properties as the node's own.
const char* const kGeoreferenceNode = "Georeference";

// A text as an FBX text value: the format has no escape for quotes.
std::string fbxText(std::string text)
{
    // Each quote or line break becomes an apostrophe, so the value cannot end its quoted string
    // early.
    for (char& c : text) {
        if (c == '"' || c == '\n' || c == '\r') {
            c = '\'';
        }
    }
    return text;
}

// 17 significant digits are enough to read the same double back. The stream's default of 6 would
// turn 4512345.678 into 4.51235e+06.
std::string numberText(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// Replaces what the path holds. A short write or a failed flush counts as failure, so finish()
// does not rename an incomplete file over the target.
bool writeWhole(const std::wstring& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdWString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// Why a feature drew nothing. Points and lines without a width have no shape of their own
// (a tree's height and crown do not make one): only a 3D model draws them.
std::string noShapeReason(const GeneratedFeature& f)
{
    if (!f.modelFile.empty()) {
        return "its 3D model cannot be read";
    }
    using Type = GeometryBuffer::Type;
    // Missing geometry counts as a polygon, so it passes the point and line cases and gets the
    // last reason.
    const Type type = f.geometry ? f.geometry->type() : Type::Polygon;
    const bool point = type == Type::Point || type == Type::MultiPoint;
    const bool line = type == Type::LineString || type == Type::MultiLineString;
    // The reasons for particular classes must come before the general ones for points and lines,
    // which would match the same features.
    if (point && (f.classType == ClassType::Structure || f.classType == ClassType::PipeConnector)) {
        return "it has no 3D model and no size to build a body from";
    }
    if (point) {
        return "points make no shape without a 3D model of their own";
    }
    if (line && f.classType == ClassType::Pipe) {
        return "it has no 3D model and no size to build a tube from";
    }
    if (line) {
        return "lines make no shape without a width or a 3D model of their own";
    }
    return "its geometry makes no shape (it has no area) and it has no 3D model";
}

} // namespace

// Collects nodes and left-out counts until finish() writes them. The configuration is held by
// reference, so its offset must not change between the first processed feature and finish(): the
// nodes would then be moved by different amounts, and the georeference would state only the last
// one.
struct FbxExporter::Impl
{
    const FbxExportConfig& config;
    std::vector<Node> nodes;

    explicit Impl(const FbxExportConfig& c) : config(c) {}

    // Takes the offset off while the values are still doubles; scene() narrows them to float
    // later. With an offset of 4512000 the coordinate 4512345.678 becomes 345.678, which a float
    // holds to a small fraction of a millimetre, while the full value could only be stored in
    // steps of 0.5.
    TinSurface::Point3 local(const TinSurface::Point3& p) const
    {
        return {{p[0] - config.offset[0], p[1] - config.offset[1], p[2] - config.offset[2]}};
    }

    // Features that drew nothing, by class and why: how many.
    std::map<std::pair<std::string, std::string>, int64_t> leftOut;

    // The model's meshes placed by transform (row by row, acting on column vectors); false when
    // the file cannot be read.
    bool addModel(const std::wstring& file, const ymr::Mat4d& m, Node& node) const
    {
        SffFile sff;
        // Nothing has been added to the node at this point, so processFeature can fall back on the
        // generated shape.
        if (!SffFile::Read(file, sff)) {
            KVO_LOG_WARN(logsrc::FbxExporter, L"Model file cannot be read: " + file);
            return false;
        }
        for (const SffFile::Mesh& mesh : sff.meshes) {
            GeneratedFeature::Mesh out;
            for (const SffFile::Vertex& v : mesh.vertices) {
                const double p[3] = {v.position[0], v.position[1], v.position[2]};
                TinSurface::Point3 q;
                for (int r = 0; r < 3; ++r) {
                    // The fourth column is the translation. The sum is formed in double and in the
                    // data's coordinates, so local() has to follow it: a vertex at x = 2 with a
                    // translation of 500000 and an offset of 499000 ends at 1002.
                    q[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
                }
                out.positions.push_back(local(q));
            }
            // The vertices keep their order, so the indices stay valid as they are. Only positions
            // and triangles are taken from the model.
            out.indices = mesh.indices;
            node.meshes.push_back(std::move(out));
        }
        return true;
    }

    // The system the coordinates are in.
    SRSCoordSysPtr coordSys() const { return config.projection ? config.projection : config.coordSys; }

    // The scene's axes and length unit: the data's own, Z up and X east, in the system's unit
    // (the format counts in centimetres).
    aiMetadata* sceneProperties() const
    {
        const SRSCoordSysPtr cs = coordSys();
        // The unit of a geodetic system is an angle and no length, so such a system, a missing one
        // and a scale that is not positive all count as one metre per unit.
        const double metres = cs && !cs->IsGeodetic() && cs->GetUnitScale() > 0 ? cs->GetUnitScale() : 1.0;
        // The number of entries is fixed here and must match the indices set below, 0 to 9.
        aiMetadata* m = aiMetadata::Alloc(10);
        // Axes are numbered 0 for x, 1 for y and 2 for z; a sign of -1 means the negative
        // direction.
        m->Set(0, "UpAxis", int32_t(2));
        m->Set(1, "UpAxisSign", int32_t(1));
        m->Set(2, "FrontAxis", int32_t(1));
        m->Set(3, "FrontAxisSign", int32_t(-1));
        m->Set(4, "CoordAxis", int32_t(0));
        m->Set(5, "CoordAxisSign", int32_t(1));
        m->Set(6, "OriginalUpAxis", int32_t(2));
        m->Set(7, "OriginalUpAxisSign", int32_t(1));
        // Centimetres per unit: a system in metres gives 100, one in feet of 0.3048 metres gives
        // 30.48.
        m->Set(8, "UnitScaleFactor", 100.0 * metres);
        m->Set(9, "OriginalUnitScaleFactor", 100.0 * metres);
        return m;
    }

    // The properties of the georeference node, as the file's text writes them.
    std::string georeferenceProperties() const
    {
        const SRSCoordSysPtr cs = coordSys();
        std::string out;
        const char* axes[] = {"OffsetX", "OffsetY", "OffsetZ"};
        // As text: readers keep number properties in single precision, which loses the offset's
        // decimetres.
        for (int i = 0; i < 3; ++i) {
            // An FBX property line holds name, type, label, flags and value. The three tabs match
            // the depth of the block into which finish() inserts these lines.
            out += std::string("\t\t\tP: \"") + axes[i] + "\", \"KString\", \"\", \"U\", \"" +
                   numberText(config.offset[i]) + "\"\n";
        }
        // Without a system the property is still written, with an empty value.
        const std::string code = cs ? fbxText(W2U(cs->GetProjDefinition())) : std::string();
        out += "\t\t\tP: \"CoordinateSystem\", \"KString\", \"\", \"U\", \"" + code + "\"\n";
        out += "\t\t\tP: \"UpAxis\", \"KString\", \"\", \"U\", \"Z\"\n";
        return out;
    }

    // The side file: offset, axes and coordinate system for readers that look beside the file.
    QByteArray sideFile() const
    {
        const SRSCoordSysPtr cs = coordSys();
        QJsonObject system;
        if (cs) {
            system[QStringLiteral("code")] = QString::fromStdWString(cs->GetCode());
            system[QStringLiteral("definition")] = QString::fromStdWString(cs->GetProjDefinition());
            system[QStringLiteral("wkt")] = QString::fromStdWString(cs->GetWkt());
        }
        QJsonObject root;
        root[QStringLiteral("file")] = QString::fromStdWString(File::FileName(config.outputFile));
        root[QStringLiteral("offset")] = QJsonArray{config.offset[0], config.offset[1], config.offset[2]};
        root[QStringLiteral("upAxis")] = QStringLiteral("Z");
        root[QStringLiteral("axes")] = QStringLiteral("x east, y north, z up; right-handed");
        // A default QJsonValue is null, so the key is present even when no system is known.
        root[QStringLiteral("coordinateSystem")] = cs ? QJsonValue(system) : QJsonValue();
        root[QStringLiteral("note")] =
            QStringLiteral("add the offset to every coordinate of the file to place it");
        return QJsonDocument(root).toJson(QJsonDocument::Indented);
    }

    // Builds the assimp scene from the collected nodes. The raw arrays and objects allocated here
    // pass to the aiScene, whose destructor frees them, so the counts must match the arrays
    // exactly.
    std::unique_ptr<aiScene> scene() const
    {
        auto scene = std::make_unique<aiScene>();
        scene->mNumMaterials = 1;
        scene->mMaterials = new aiMaterial*[1];
        scene->mMaterials[0] = new aiMaterial();
        aiString name("Default");
        scene->mMaterials[0]->AddProperty(&name, AI_MATKEY_NAME);
        const aiColor3D grey(0.8f, 0.8f, 0.8f);
        scene->mMaterials[0]->AddProperty(&grey, 1, AI_MATKEY_COLOR_DIFFUSE);

        size_t meshCount = 0;
        for (const Node& n : nodes) {
            meshCount += n.meshes.size();
        }
        scene->mNumMeshes = static_cast<unsigned>(meshCount);
        scene->mMeshes = new aiMesh*[meshCount];
        scene->mMetaData = sceneProperties();
        scene->mRootNode = new aiNode("Root");
        // One child more than there are nodes: the last slot holds the georeference node, which
        // has no mesh and gets its properties in finish().
        scene->mRootNode->mNumChildren = static_cast<unsigned>(nodes.size() + 1);
        scene->mRootNode->mChildren = new aiNode*[nodes.size() + 1];
        aiNode* georeference = new aiNode(kGeoreferenceNode);
        georeference->mParent = scene->mRootNode;
        scene->mRootNode->mChildren[nodes.size()] = georeference;
        // Counts through the meshes of all nodes, because a node lists its meshes by their place
        // in the scene. If the first node has two meshes and the second has one, they list 0, 1
        // and 2.
        unsigned next = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            aiNode* node = new aiNode(n.name);
            node->mParent = scene->mRootNode;
            scene->mRootNode->mChildren[i] = node;
            node->mNumMeshes = static_cast<unsigned>(n.meshes.size());
            node->mMeshes = new unsigned[n.meshes.size()];
            for (size_t k = 0; k < n.meshes.size(); ++k) {
                const GeneratedFeature::Mesh& src = n.meshes[k];
                aiMesh* mesh = new aiMesh();
                mesh->mName = aiString(n.name + "_" + std::to_string(k));
                mesh->mMaterialIndex = 0;
                mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
                mesh->mNumVertices = static_cast<unsigned>(src.positions.size());
                mesh->mVertices = new aiVector3D[src.positions.size()];
                for (size_t v = 0; v < src.positions.size(); ++v) {
                    const auto& p = src.positions[v];
                    mesh->mVertices[v] = aiVector3D(static_cast<float>(p[0]), static_cast<float>(p[1]),
                                                    static_cast<float>(p[2]));
                }
                // Three indices make a triangle, so face 1 takes the indices at 3, 4 and 5; an
                // incomplete group at the end is dropped by the division.
                mesh->mNumFaces = static_cast<unsigned>(src.indices.size() / 3);
                mesh->mFaces = new aiFace[mesh->mNumFaces];
                for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                    mesh->mFaces[f].mNumIndices = 3;
                    mesh->mFaces[f].mIndices = new unsigned[3];
                    for (int c = 0; c < 3; ++c) {
                        mesh->mFaces[f].mIndices[c] = src.indices[3 * f + static_cast<unsigned>(c)];
                    }
                }
                scene->mMeshes[next] = mesh;
                node->mMeshes[k] = next++;
            }
        }
        return scene;
    }
};

FbxExporter::FbxExporter(const FbxExportConfig& config) : d(std::make_unique<Impl>(config)) {}

FbxExporter::~FbxExporter() = default;

// Turns a feature into one node, or into a count in leftOut when nothing can be drawn. Both cases
// return true, so a feature without a shape is not reported to the caller as a failure.
bool FbxExporter::processFeature(const GeneratedFeature& f)
{
    Node node;
    auto it = d->config.classNames.find(f.classId);
    // The configured class name wins; the feature's own name serves when its class id is not
    // listed. Class name "Building" and id 42 give "Building_42".
    const std::string cls = it != d->config.classNames.end() ? it->second : W2U(f.className);
    node.name = cls + "_" + std::to_string(f.featureId);
    // A feature with its own model is drawn by it alone: the generated shape (a prism of the
    // footprint) would draw it a second time.
    const bool model = !f.modelFile.empty() && d->addModel(f.modelFile, f.modelTransform, node);
    if (!model) {
        for (const GeneratedFeature::Mesh& m : f.meshes) {
            GeneratedFeature::Mesh out;
            out.indices = m.indices;
            for (const auto& p : m.positions) {
                out.positions.push_back(d->local(p));
            }
            node.meshes.push_back(std::move(out));
        }
    }
    if (node.meshes.empty()) {
        // A new pair of class and reason starts at zero, so features alike in both share one
        // counter and later one log line.
        ++d->leftOut[{cls, noShapeReason(f)}];
        return true;
    }
    d->nodes.push_back(std::move(node));
    return true;
}

// The ground must not be null when the configuration asks for it; otherwise it is not touched. The
// visible triangles become one mesh in one node.
bool FbxExporter::processTerrain(const TinSurfacePtr& ground)
{
    if (!d->config.withGround) {
        return true;
    }
    Node node;
    node.name = "Ground";
    GeneratedFeature::Mesh mesh;
    for (int64_t i = 0; i < ground->TriangleCount(); ++i) {
        TinSurface::Point3 c[3];
        if (ground->IsTriangleHidden(i) || !ground->GetTriangle(i, c[0], c[1], c[2])) {
            continue;
        }
        // Each corner gets a vertex of its own, with none shared between neighbours: the third
        // triangle kept uses vertices 6, 7 and 8.
        for (const auto& p : c) {
            mesh.indices.push_back(static_cast<uint32_t>(mesh.positions.size()));
            mesh.positions.push_back(d->local(p));
        }
    }
    // A ground with no visible triangle adds no node, so it does not hide an otherwise empty
    // export from finish().
    if (!mesh.indices.empty()) {
        node.meshes.push_back(std::move(mesh));
        d->nodes.push_back(std::move(node));
    }
    return true;
}

// The georeference node is not counted, since scene() adds it separately.
int FbxExporter::nodeCount() const
{
    return static_cast<int>(d->nodes.size());
}

std::vector<std::wstring> FbxExporter::leftOut() const
{
    std::vector<std::wstring> out;
    // The map is ordered by class and then by reason, so a class with two reasons gives two
    // neighbouring lines.
    for (const auto& [what, count] : d->leftOut) {
        out.push_back(L"FBX export: " + std::to_wstring(count) + L" feature(s) of " + U2W(what.first) +
                      L" left out: " + U2W(what.second));
    }
    return out;
}

std::wstring FbxExporter::SideFilePath(const std::wstring& target)
{
    return target + L".json";
}

// Has assimp write the scene to memory, adds the georeference to that text, writes both temporary
// files and only then renames them. A failure before the renames leaves an existing target and
// side file as they were.
bool FbxExporter::finish()
{
    const std::wstring& target = d->config.outputFile;
    // Logged before the test for an empty export, so that an export that writes nothing still
    // tells why its features were dropped.
    for (const std::wstring& line : leftOut()) {
        KVO_LOG_WARN(logsrc::FbxExporter, line);
    }
    if (d->nodes.empty()) {
        KVO_LOG_ERROR(logsrc::FbxExporter,
                      L"FBX export: nothing to export in the region; no file written: " + target);
        return false;
    }
    const std::unique_ptr<aiScene> scene = d->scene();
    // The process id keeps two processes with the same target from sharing a temporary file. Lying
    // beside the target keeps the rename within one folder.
    const std::wstring part = target + L".part" + std::to_wstring(getpid());
    const std::wstring side = SideFilePath(target);
    const std::wstring sidePart = side + L".part" + std::to_wstring(getpid());
    // Removes whichever temporary files exist, logs and returns false, so each later failure can
    // end with it.
    const auto fail = [&](const std::wstring& why) {
        QFile::remove(QString::fromStdWString(part));
        QFile::remove(QString::fromStdWString(sidePart));
        KVO_LOG_ERROR(logsrc::FbxExporter, L"FBX export: cannot write " + target + why);
        return false;
    };
    // The text form: binary files of this writer are not read back by every reader.
    Assimp::Exporter exporter;
    // The blob belongs to the exporter, which must therefore live until the text has been copied
    // out of it.
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "fbxa");
    if (!blob) {
        return fail(L": " + U2W(exporter.GetErrorString()));
    }
    // The writer keeps no properties of its own on a node; the georeference node gets them here.
    std::string text(static_cast<const char*>(blob->data), blob->size);
    const std::string model = std::string("\"Model::") + kGeoreferenceNode + "\"";
    // Finds the node's object by its name first and then the next property block after it. The
    // match depends on the writer's exact text, down to the two spaces after the colon. A node
    // that is not found hands npos on to props, so one test covers both searches.
    const size_t node = text.find(model);
    const size_t props = node == std::string::npos ? node : text.find("Properties70:  {\n", node);
    if (props == std::string::npos) {
        return fail(L": the georeference node is missing from the written scene");
    }
    text.insert(props + std::string("Properties70:  {\n").size(), d->georeferenceProperties());
    // Both temporary files must be complete before either rename, or a new scene could end up
    // beside an old side file.
    if (!writeWhole(part, QByteArray::fromStdString(text)) || !writeWhole(sidePart, d->sideFile())) {
        return fail(L"");
    }
    // rename() replaces a file in one step. The side file goes first: when the second rename
    // fails, the old scene is still the target and the failure is true.
    if (std::rename(W2U(sidePart).c_str(), W2U(side).c_str()) != 0 ||
        std::rename(W2U(part).c_str(), W2U(target).c_str()) != 0) {
        return fail(L"");
    }
    return true;
}

} // namespace kvo
