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
#include <QString>

#include <cstdio>

#include <unistd.h>

namespace kvo {

namespace {

struct Node
{
    std::string name;
    std::vector<GeneratedFeature::Mesh> meshes;
};

} // namespace

struct FbxExporter::Impl
{
    const FbxExportConfig& config;
    std::vector<Node> nodes;

    explicit Impl(const FbxExportConfig& c) : config(c) {}

    TinSurface::Point3 local(const TinSurface::Point3& p) const
    {
        return {{p[0] - config.offset[0], p[1] - config.offset[1], p[2] - config.offset[2]}};
    }

    // The model's meshes placed by transform (row by row, acting on column vectors).
    void addModel(const std::wstring& file, const ymr::Mat4d& m, Node& node) const
    {
        SffFile sff;
        if (!SffFile::Read(file, sff)) {
            KVO_LOG_WARN(logsrc::FbxExporter, L"Model file cannot be read; left out: " + file);
            return;
        }
        for (const SffFile::Mesh& mesh : sff.meshes) {
            GeneratedFeature::Mesh out;
            for (const SffFile::Vertex& v : mesh.vertices) {
                const double p[3] = {v.position[0], v.position[1], v.position[2]};
                TinSurface::Point3 q;
                for (int r = 0; r < 3; ++r) {
                    q[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
                }
                out.positions.push_back(local(q));
            }
            out.indices = mesh.indices;
            node.meshes.push_back(std::move(out));
        }
    }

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
        scene->mRootNode = new aiNode("Root");
        scene->mRootNode->mNumChildren = static_cast<unsigned>(nodes.size());
        scene->mRootNode->mChildren = new aiNode*[nodes.size()];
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

bool FbxExporter::processFeature(const GeneratedFeature& f)
{
    Node node;
    auto it = d->config.classNames.find(f.classId);
    const std::string cls = it != d->config.classNames.end() ? it->second : W2U(f.className);
    node.name = cls + "_" + std::to_string(f.featureId);
    for (const GeneratedFeature::Mesh& m : f.meshes) {
        GeneratedFeature::Mesh out;
        out.indices = m.indices;
        for (const auto& p : m.positions) {
            out.positions.push_back(d->local(p));
        }
        node.meshes.push_back(std::move(out));
    }
    if (!f.modelFile.empty()) {
        d->addModel(f.modelFile, f.modelTransform, node);
    }
    if (!node.meshes.empty()) {
        d->nodes.push_back(std::move(node));
    }
    return true;
}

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
        for (const auto& p : c) {
            mesh.indices.push_back(static_cast<uint32_t>(mesh.positions.size()));
            mesh.positions.push_back(d->local(p));
        }
    }
    if (!mesh.indices.empty()) {
        node.meshes.push_back(std::move(mesh));
        d->nodes.push_back(std::move(node));
    }
    return true;
}

int FbxExporter::nodeCount() const
{
    return static_cast<int>(d->nodes.size());
}

bool FbxExporter::finish()
{
    const std::wstring& target = d->config.outputFile;
    if (d->nodes.empty()) {
        KVO_LOG_ERROR(logsrc::FbxExporter,
                      L"FBX export: nothing to export in the region; no file written: " + target);
        return false;
    }
    const std::unique_ptr<aiScene> scene = d->scene();
    const std::wstring part = target + L".part" + std::to_wstring(getpid());
    // The text form: binary files of this writer are not read back by every reader.
    Assimp::Exporter exporter;
    const aiReturn r = exporter.Export(scene.get(), "fbxa", W2U(part));
    if (r != aiReturn_SUCCESS) {
        QFile::remove(QString::fromStdWString(part));
        KVO_LOG_ERROR(logsrc::FbxExporter,
                      L"FBX export: cannot write " + target + L": " + U2W(exporter.GetErrorString()));
        return false;
    }
    // rename() replaces the target in one step; a failure leaves the old file as it was.
    if (std::rename(W2U(part).c_str(), W2U(target).c_str()) != 0) {
        QFile::remove(QString::fromStdWString(part));
        KVO_LOG_ERROR(logsrc::FbxExporter, L"FBX export: cannot write " + target);
        return false;
    }
    return true;
}

} // namespace kvo
