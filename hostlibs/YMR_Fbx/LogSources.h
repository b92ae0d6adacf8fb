#pragma once
// The log sources of the YMR_Fbx library, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

KVO_LOG_SOURCE(FbxExporter, "YMR_Fbx\\FbxExporter");
KVO_LOG_SOURCE(FbxMesh, "Fbx\\FbxMesh");
KVO_LOG_SOURCE(FbxMeshCache, "Fbx\\FbxMeshCache");

} // namespace kvo::logsrc
