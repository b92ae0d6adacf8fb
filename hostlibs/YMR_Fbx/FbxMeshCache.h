#pragma once
// The process-wide cache of 3D models read from files: one mesh per file, shared by all who
// ask while the file is unchanged (a file that changed on disk is read again). Thread-safe:
// the cache is kept under a mutex; a file is read outside it.
//
// The graphics device is where a viewer would keep the mesh's buffers; there is none here, so
// meshes are cached whatever device is given.

#include "YMR_Fbx/FbxMesh.h"

#include <string>

namespace kvo {

class RGXDevice;

class FbxMeshCache
{
public:
    // The mesh of the file; an empty pointer, with an ERROR line giving the reason, when the
    // file cannot be read as a model (a failure is not cached: the next call tries again).
    static FbxMeshPtr Get(const std::wstring& path, RGXDevice* device = nullptr);
    // Forgets every mesh (meshes still held elsewhere stay alive).
    static void Clear(RGXDevice* device = nullptr);
    // Number of cached meshes.
    static size_t Size();
};

} // namespace kvo
