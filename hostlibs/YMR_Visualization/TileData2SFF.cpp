/*
 * Converts a tile into one SFF model, in memory or as bytes. The tile's own materials and meshes
 * come first, the meshes with computed normals; then each model file is read once, its materials
 * are appended and its meshes are copied for every instance with the transform applied to the
 * vertices. Material indexes are shifted to fit the joined list, and the optional visitor sees
 * each non-empty texture path on its way into the output, never the tile's own strings.
 */
#include "YMR_Visualization/TileData2SFF.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Visualization/LogSources.h"
#include "YMR_Visualization/TileData.h"

#include <cmath>

namespace kvo {

namespace {

std::array<float, 4> toFloats(const ymr::Color& c)
{
    return {{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}};
}

// Smooth normals: the area-weighted face normals around each vertex.
void addNormals(SffFile::Mesh& mesh)
{
    std::vector<std::array<double, 3>> sum(mesh.vertices.size(), {{0.0, 0.0, 0.0}});
    // A trailing incomplete triple is skipped.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const float* a = mesh.vertices[mesh.indices[i]].position;
        const float* b = mesh.vertices[mesh.indices[i + 1]].position;
        const float* c = mesh.vertices[mesh.indices[i + 2]].position;
        const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        // The cross product's length is twice the triangle's area, so adding it unnormalised does
        // the weighting. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1): counter-clockwise seen
        // from above points up. Smoothing reaches only triangles that share a vertex index, not
        // just a position.
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (size_t k = 0; k < 3; ++k) {
            for (size_t d = 0; d < 3; ++d) {
                sum[mesh.indices[i + k]][d] += n[d];
            }
        }
    }
    for (size_t i = 0; i < sum.size(); ++i) {
        const double len = std::sqrt(sum[i][0] * sum[i][0] + sum[i][1] * sum[i][1] + sum[i][2] * sum[i][2]);
        for (size_t d = 0; d < 3; ++d) {
            // A vertex with no triangle, or whose face normals cancel out, gets straight up
            // (0,0,1) instead of a division by zero.
            mesh.vertices[i].normal[d] = len > 0 ? float(sum[i][d] / len) : (d == 2 ? 1.0f : 0.0f);
        }
    }
}

void visitPath(TileDataPathUtil::PathResolveVisitor* visitor, std::wstring& path)
{
    if (visitor && !path.empty()) {
        visitor->visit(path);
    }
}

} // namespace

// Returns false when at least one model could not be read; out then still holds everything else.
// Whatever out held before is discarded.
bool TileData2SFF::ToSff(const TileData& tile, TileDataPathUtil::PathResolveVisitor* visitor, SffFile& out)
{
    out = SffFile();
    for (const TileData::Material& m : tile.materials) {
        SffFile::Material sm;
        sm.diffuse = toFloats(m.diffuse);
        sm.texture = m.texture;
        visitPath(visitor, sm.texture);
        out.materials.push_back(sm);
    }
    for (const TileData::Mesh& mesh : tile.meshes) {
        SffFile::Mesh sm;
        // One output material is pushed per tile material, so indexes carry over unchanged; one
        // out of range falls back to 0.
        sm.material = mesh.material < tile.materials.size() ? mesh.material : 0;
        sm.indices = mesh.indices;
        sm.vertices.resize(mesh.vertices.size());
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            std::copy(mesh.vertices[i].position, mesh.vertices[i].position + 3, sm.vertices[i].position);
            std::copy(mesh.vertices[i].uv, mesh.vertices[i].uv + 2, sm.vertices[i].uv);
        }
        addNormals(sm);
        // Gives index 0 something to refer to when the tile has meshes but no materials. It must
        // happen before the models are added, since their offset is taken from the size of this
        // list.
        if (out.materials.empty()) {
            out.materials.emplace_back();
        }
        out.meshes.push_back(std::move(sm));
    }

    bool ok = true;
    for (const TileData::ModelGroup& group : tile.modelGroups) {
        SffFile model;
        if (!SffFile::Read(group.model, model)) {
            KVO_LOG_WARN(logsrc::TileData2SFF, L"The model " + group.model + L" of a tile cannot be read");
            ok = false;
            continue;
        }
        // Offset of this model's materials in the joined list: after 3 earlier ones, the model's
        // material 1 becomes 4. Instances share these materials, so they are appended once per
        // group.
        const uint32_t first = uint32_t(out.materials.size());
        const std::wstring folder = File::DirName(group.model);
        for (SffFile::Material m : model.materials) {
            // Relative texture names are taken from the model file's folder, and this is done
            // before the visitor sees the path.
            if (!m.texture.empty() && m.texture[0] != L'/') {
                m.texture = File::ConcatPaths(folder, m.texture);
            }
            visitPath(visitor, m.texture);
            out.materials.push_back(m);
        }
        for (const TileData::Instance& inst : group.instances) {
            const ymr::Mat4d& t = inst.transform;
            const double w = t(3, 3) != 0.0 ? t(3, 3) : 1.0;
            for (const SffFile::Mesh& mesh : model.meshes) {
                SffFile::Mesh placed = mesh;
                placed.material =
                    first + std::min<uint32_t>(mesh.material, uint32_t(model.materials.size() - 1));
                for (SffFile::Vertex& v : placed.vertices) {
                    // Copied first because the loop overwrites v.position one coordinate at a time
                    // while every row needs all three old values. With scale 2 and translation 10
                    // along x, (1,0,0) becomes (12,0,0).
                    const double p[3] = {v.position[0], v.position[1], v.position[2]};
                    const double n[3] = {v.normal[0], v.normal[1], v.normal[2]};
                    double nn[3];
                    for (int r = 0; r < 3; ++r) {
                        v.position[r] =
                            float((t(r, 0) * p[0] + t(r, 1) * p[1] + t(r, 2) * p[2] + t(r, 3)) / w);
                        // A direction takes no translation and no division by w; its length is
                        // restored below.
                        nn[r] = t(r, 0) * n[0] + t(r, 1) * n[1] + t(r, 2) * n[2];
                    }
                    const double len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
                    for (int r = 0; r < 3; ++r) {
                        // When the matrix collapses the normal to zero, the model's original one
                        // is kept.
                        v.normal[r] = len > 0 ? float(nn[r] / len) : v.normal[r];
                    }
                }
                out.meshes.push_back(std::move(placed));
            }
        }
    }
    return ok;
}

bool TileData2SFF::SerializeTile(const TileData& tile, TileDataPathUtil::PathResolveVisitor* visitor,
                                 std::vector<uint8_t>& out)
{
    SffFile sff;
    const bool ok = ToSff(tile, visitor, sff);
    // The bytes are written even when a model was left out, so false does not mean that out is
    // empty.
    out = sff.toBytes();
    return ok;
}

} // namespace kvo
