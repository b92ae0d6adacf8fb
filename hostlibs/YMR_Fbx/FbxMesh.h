#pragma once
// A 3D model read from a model file (FBX, OBJ, COLLADA, glTF and the other formats of
// GetExtensions), held as triangles grouped by material, in the file's coordinates turned
// and scaled by the load flags (in metres where the file states its unit). It gives its box and its triangles
// and writes itself as an
// ".sff" file, optionally placed (anchor, scaling, rotation, translation).
//
// Meshes come from FbxMeshCache, which shares one mesh per file: the settings (flags,
// anchor, placement) belong to whoever holds the import lock. Textures of the model are read
// only from the model file's own folder (or from the file itself, when embedded).

#include "YMR_Core/BBox.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/ModelLoadFlags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvo {

class FbxMesh
{
public:
    using Vec3f = ymr::Vec<3, float>;
    using Point3 = ymr::Vec<3, double>;

    // Reads a model file; an empty pointer, with the reason in error, when it cannot be read
    // or holds no triangle.
    static std::shared_ptr<FbxMesh> Load(const std::wstring& path, std::wstring& error);
    // The model-file extensions (lower case, with their dot) that Load reads.
    static void GetExtensions(IEnumerate<const wchar_t*>& out);

    ~FbxMesh();
    FbxMesh(const FbxMesh&) = delete;
    FbxMesh& operator=(const FbxMesh&) = delete;

    const std::wstring& path() const;

    // The flags start with the up axis the file states (FBX files say it in their settings, and
    // glTF is Y up by definition); Y up for a file that does not say.
    void setFlags(const ModelLoadFlags& flags);
    const ModelLoadFlags& flags() const;
    // The up axis the file states (ModelLoadFlags::YUp or ZUp); false when the format or the
    // file does not say.
    bool fileUpAxis(int32_t& upAxis) const;
    // The length unit the file states, in metres per unit of its coordinates as read: an FBX
    // file's "UnitScaleFactor" (centimetres when it has none), metres for glTF and for COLLADA
    // (whose "<unit meter>" the reader applies itself). False for formats that state none (OBJ,
    // STL, ...). With ModelLoadFlags::AsStored the mesh is read in this unit; another choice of
    // the flags wins.
    bool fileUnit(double& metresPerUnit) const;
    // The properties of the file's node "Georeference" (name and value as text), as an FBX
    // export of this system writes them: offset and coordinate system. Empty when none.
    const std::vector<std::pair<std::string, std::string>>& georeference() const;
    // The box after the flags (no placement).
    ymr::BBox3d getBounds() const;
    // Every triangle after the flags (no placement), three corners each.
    std::vector<Point3> getTriangles() const;

    // Placement applied by createSffFile: the anchor (0 none, 1 bottom centre, 2 centre,
    // 3 minimum corner) moves to the origin, then the model is scaled, turned (degrees about
    // x, then y, then z) and moved by the translation.
    void setAnchorType(int anchor);
    void setTranslation(const Vec3f& t);
    void setRotation(const Vec3f& degrees);
    void setScaling(const Vec3f& s);

    // Writes the model as an ".sff" file; with applyPlacement the placement above is applied
    // to its vertices. Unless skipTextures is set, the textures are written beside the file
    // (a texture that cannot be read is left out with a WARN line). False when the file
    // cannot be written.
    bool createSffFile(const std::wstring& sffPath, bool applyPlacement, bool skipTextures) const;

private:
    struct Impl;
    explicit FbxMesh(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

using FbxMeshPtr = std::shared_ptr<FbxMesh>;

} // namespace kvo
