// The registry finds the providers by kind and by extension, in its fixed order.

#include "core_api/Import/DataProviderRegistry.h"

#include "YMR_Core/StringUtils.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::wstring> names(int mask, const wchar_t* extension)
{
    std::vector<std::wstring> names;
    auto out = kvo::enumerateWith<std::shared_ptr<kvo::api::IDataProvider>>(
        [&names](std::shared_ptr<kvo::api::IDataProvider> p) { names.push_back(p->getName()); });
    if (extension) {
        kvo::api::DataProviderRegistry::Instance().Enumerate(extension, out);
    } else {
        kvo::api::DataProviderRegistry::Instance().Enumerate(mask, out);
    }
    return names;
}

TEST(DataProviderRegistry, FindsTheFileFormatProvidersByKindAndExtension)
{
    const std::vector<std::wstring> byKind = names(kvo::api::IDataProvider::FileFormat, nullptr);
    const std::vector<std::wstring> formats(byKind.end() - 5, byKind.end());
    EXPECT_EQ(formats,
              (std::vector<std::wstring>{L"3D Model", L"Raster", L"LandXML", L"Quorvane QMX", L"CityGML"}));
    EXPECT_EQ(names(kvo::api::IDataProvider::FdoConnection, nullptr).size(), 5u);

    struct Case
    {
        const wchar_t* extension;
        std::vector<std::wstring> providers;
    } cases[] = {
        {L".gml", {L"OGR: ", L"CityGML"}},
        {L".xml", {L"Raster", L"LandXML", L"CityGML"}},
        {L".landxml", {L"LandXML"}},
        {L".citygml", {L"CityGML"}},
        {L".zip", {L"OGR: ", L"Raster"}},
        {L".vrt", {L"OGR: ", L"Raster"}},
        {L".tif", {L"Raster"}},
        {L".qmx", {L"Quorvane QMX"}},
        {L".fbx", {L"3D Model"}},
        {L".obj", {L"3D Model"}},
        {L".GML", {}},
        {L"gml", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.extension));
        EXPECT_EQ(names(0, c.extension), c.providers);
    }
}

} // namespace
