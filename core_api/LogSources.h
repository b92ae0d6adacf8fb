#pragma once
// The log sources of the core API, one per source, named after the source it holds: the
// narrow text for the logger, the wide one for wide-text messages and failures. The texts are
// what log readers and tests match, so they stay as they are once released.
#include "YMR_Core/LogSource.h"

namespace kvo::api::logsrc {

KVO_LOG_SOURCE(BaseFdoDataImporter, "Import\\BaseFdoDataImporter");
KVO_LOG_SOURCE(ContourDataImporter, "Import\\ContourDataImporter");
KVO_LOG_SOURCE(CoreCityModel, "Data\\CoreCityModel");
KVO_LOG_SOURCE(CoreCityModelManager, "Data\\CoreCityModelManager");
KVO_LOG_SOURCE(DataImportConfig, "Import\\DataImportConfig");
KVO_LOG_SOURCE(DataImporter, "Import\\DataImporter");
KVO_LOG_SOURCE(DataProvider, "Import\\DataProvider");
KVO_LOG_SOURCE(DefaultPropertyMapping, "Import\\DefaultPropertyMapping");
KVO_LOG_SOURCE(FbxDataImporter, "Import\\FbxDataImporter");
KVO_LOG_SOURCE(FdoDataImportConfig, "Import\\FdoDataImportConfig");
KVO_LOG_SOURCE(FdoDataImporter, "Import\\FdoDataImporter");
KVO_LOG_SOURCE(FdoDataProvider, "Import\\FdoDataProvider");
KVO_LOG_SOURCE(FeatureSet, "Data\\FeatureSet");
KVO_LOG_SOURCE(FmeSession, "Import\\FmeSession");
KVO_LOG_SOURCE(HighlightingManager, "Theming\\HighlightingManager");
KVO_LOG_SOURCE(KvoicDataImporter, "Import\\KvoicDataImporter");
KVO_LOG_SOURCE(LandXmlDataImporter, "Import\\LandXmlDataImporter");
KVO_LOG_SOURCE(RasterDataImporter, "Import\\RasterDataImporter");
KVO_LOG_SOURCE(RasterDataProvider, "Import\\RasterDataProvider");
KVO_LOG_SOURCE(ScriptRowMapper, "Import\\ScriptRowMapper");
KVO_LOG_SOURCE(SelectionSet, "Data\\SelectionSet");
KVO_LOG_SOURCE(TerrainShading, "Theming\\TerrainShading");
KVO_LOG_SOURCE(ThemingItem, "Theming\\ThemingItem");
KVO_LOG_SOURCE(UXRLogger, "Logger\\UXRLogger");

} // namespace kvo::api::logsrc
