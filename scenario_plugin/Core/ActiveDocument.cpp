/*
 * Walks from the application to its active document, on to that document's city and then to the
 * city's database, and gives null at the first link that is absent.
 */
#include "scenario_plugin/Core/ActiveDocument.h"

#include "core_api/Data/CoreCityModel.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"

namespace kvo {

namespace {

ModelCity* activeCity(std::wstring* missing)
{
    const KvoApplication* app = KvoApplication::Instance();
    const KvoDocument* document = app ? app->GetActiveDocument() : nullptr;
    if (!document) {
        if (missing) {
            *missing = L"missing document";
        }
        return nullptr;
    }
    ModelCity* city = document->GetCityModel();
    if (!city && missing) {
        *missing = L"missing city";
    }
    return city;
}

} // namespace

api::CoreCityModel* ActiveDocument::coreModel()
{
    const ModelCity* city = activeCity(nullptr);
    return city ? city->GetCoreCityModel() : nullptr;
}

SRSCoordSysPtr ActiveDocument::coordinateSystem(std::wstring* missing)
{
    const ModelCity* city = activeCity(missing);
    if (!city) {
        return nullptr;
    }
    Database* database = city->GetDatabase().get();
    // The core model's database is asked only when the city has none of its own. A null result
    // from here on leaves missing untouched, so a caller that tests only that text carries on with
    // a null system.
    if (!database && city->GetCoreCityModel()) {
        database = city->GetCoreCityModel()->Db();
    }
    return database ? database->GetCoordinateSystem() : nullptr;
}

} // namespace kvo
