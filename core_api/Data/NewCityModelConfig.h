#pragma once

#include "core_api/CoreApiExport.h"

#include "YMR_Core/BBox.h"
#include "YMR_Core/DateTime.h"

#include <string>

namespace kvo::api {

// Settings of a new city model, handed to CoreCityModelManager::newCityModel.
struct YMR_COREAPI_EXPORT NewCityModelConfig
{
    NewCityModelConfig();
    NewCityModelConfig(const NewCityModelConfig& other);
    NewCityModelConfig& operator=(const NewCityModelConfig& other);
    ~NewCityModelConfig();

    // Schema template of the model database; a path that is not an existing file is dropped.
    std::wstring schemaTemplateFile;
    // Checked by CoreCityModel::ValidateCityName; not stored (the model's name is the base name
    // of its database file).
    std::wstring name;
    // Written to the model's City row.
    std::wstring description;
    // User coordinate system, applied after the new model is opened; empty means "LL84".
    std::wstring userCSCode;
    // Coordinate system of the model database; empty means "LL84".
    std::wstring modelCSCode;
    // The City row's geometry; a box whose minimum exceeds its maximum writes a null geometry.
    ymr::BBox2d boundary;
    // Carried with the record; creating a model does not read it.
    kvo::DateTime dateTime;
};

} // namespace kvo::api
