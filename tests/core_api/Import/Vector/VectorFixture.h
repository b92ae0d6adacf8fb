#pragma once
// A model in UTM zone 32N, the default property mapper, and helpers that connect files made
// with GDAL (tests/hostlibs/FdoBridge/OgrFixtures.h) through the FDO file providers.

#include "support/CoreModelFixture.h"
#include "support/OgrFixtures.h"

#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"
#include "core_api/Import/Vector/FdoDataProvider.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

#include "YMR_Data/Database.h"
#include "YMR_Data/DatabaseObject.h"

#include <QCoreApplication>

#include <map>
#include <vector>

namespace ymrtest {

struct ConfigList : kvo::IEnumerate<std::shared_ptr<kvo::api::DataImportConfig>>
{
    bool operator()(std::shared_ptr<kvo::api::DataImportConfig> c) override
    {
        configs.push_back(std::static_pointer_cast<kvo::api::FdoDataImportConfig>(c));
        return true;
    }
    std::vector<std::shared_ptr<kvo::api::FdoDataImportConfig>> configs;
};

struct MessageList : kvo::IEnumerate<const wchar_t*>
{
    bool operator()(const wchar_t* m) override
    {
        messages.emplace_back(m ? m : L"");
        return true;
    }
    std::vector<std::wstring> messages;
};

struct Counts
{
    uint64_t inserted = 0, updated = 0, removed = 0;
    bool ok = false;
};

class VectorFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = L"UTM84-32N";
        model = createModel(L"Town", config);
        ASSERT_TRUE(model);
        kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    }
    void TearDown() override { kvo::api::PropertyMappingRegistry::RegisterMapper({}); }

    std::string path(const std::string& name) const { return kvo::W2U(root) + name; }

    // The script engine needs the application object that the host always has; one per process.
    static void ensureApplication()
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    // The configurations a file provider makes of a file.
    std::vector<std::shared_ptr<kvo::api::FdoDataImportConfig>>
    connect(const wchar_t* provider, const std::string& file, MessageList* messages = nullptr)
    {
        kvo::api::FdoFileDataProvider p(provider);
        ConfigList list;
        MessageList own;
        p.fileConnect(model.get(), list, kvo::U2W(file).c_str(), messages ? *messages : own);
        return list.configs;
    }

    Counts run(kvo::api::FdoDataImportConfig& c)
    {
        Counts n;
        n.ok = c.import(nullptr, &n.inserted, &n.updated, &n.removed, true);
        return n;
    }

    // ExternalID -> one column's text, of the rows of a class.
    std::map<std::wstring, std::wstring> rows(const std::wstring& className, const std::wstring& column)
    {
        std::map<std::wstring, std::wstring> out;
        kvo::DatabaseObject o(model->Db(), className);
        o.querySequential();
        while (o.readNext()) {
            out[o.getText(L"ExternalID")] = o.getText(column);
        }
        o.endQuery();
        return out;
    }

    kvo::api::CoreCityModelPtr model;
};

} // namespace ymrtest
