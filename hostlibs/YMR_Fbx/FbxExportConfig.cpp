/*
 * Defines the configuration's constructor and destructor, both defaulted, out of line.
 */
#include "YMR_Fbx/FbxExportConfig.h"

namespace kvo {

FbxExportConfig::FbxExportConfig() = default;
FbxExportConfig::~FbxExportConfig() = default;

} // namespace kvo
