#pragma once
// A model in the New York Long Island state plane (US survey feet), the coordinate system of
// the LandXML sample, and helpers that connect LandXML files and import their categories.

#include "core_api/Import/TestImport.h"

#include "support/LandXmlSample.h"

#include "core_api/Import/LandXml/LandXmlDataImportConfig.h"
#include "core_api/Import/LandXml/LandXmlDataProvider.h"

#include "YMR_Data/DatabaseObject.h"

#include <map>
#include <vector>

namespace ymrtest {

using LandXmlConfig = kvo::api::LandXmlDataImportConfig;

class LandXmlFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = L"EPSG:2263";
        model = createModel(L"Harbor", config);
        ASSERT_TRUE(model);
    }

    std::wstring write(const std::string& text, const std::wstring& name = L"harbor.xml")
    {
        writeFile(root + name, text);
        return root + name;
    }

    struct Connected
    {
        std::vector<std::shared_ptr<LandXmlConfig>> configs;
        std::vector<std::wstring> messages;
        // The configuration of a category; null when the file gave none.
        std::shared_ptr<LandXmlConfig> of(int sourceType) const
        {
            for (const auto& c : configs) {
                if (c->sourceType == sourceType) {
                    return c;
                }
            }
            return nullptr;
        }
    };

    Connected connect(const std::wstring& path)
    {
        Connected out;
        auto configs = kvo::enumerateWith<std::shared_ptr<kvo::api::DataImportConfig>>(
            [&out](std::shared_ptr<kvo::api::DataImportConfig> c) {
                out.configs.push_back(std::static_pointer_cast<LandXmlConfig>(c));
                return false; // the provider goes on whatever the answer
            });
        auto messages = kvo::enumerateWith<const wchar_t*>(
            [&out](const wchar_t* m) { out.messages.emplace_back(m ? m : L""); });
        kvo::api::LandXmlDataProvider().fileConnect(model.get(), configs, path.c_str(), messages);
        return out;
    }

    struct Counts
    {
        bool ok = false;
        uint64_t inserted = 0, updated = 0, removed = 0;
    };
    Counts run(LandXmlConfig& c)
    {
        Counts n;
        n.ok = c.import(nullptr, &n.inserted, &n.updated, &n.removed, true);
        return n;
    }

    // External id -> the texts of the columns asked for, joined by "|", of a class's rows.
    std::map<std::wstring, std::wstring> rows(const std::wstring& className,
                                              std::vector<std::wstring> columns)
    {
        std::map<std::wstring, std::wstring> out;
        kvo::DatabaseObject o(model->Db(), className);
        o.querySequential();
        while (o.readNext()) {
            std::wstring text;
            for (size_t i = 0; i < columns.size(); ++i) {
                text += (i ? L"|" : L"") + o.getText(columns[i]);
            }
            out[o.getText(L"ExternalID")] = text;
        }
        o.endQuery();
        return out;
    }
    double number(const std::wstring& className, const std::wstring& externalId, const std::wstring& column)
    {
        kvo::DatabaseObject o(model->Db(), className);
        const fdo::Expression filter = kvo::CityObject::CreateFilterByExternalID(fdo::Value(externalId));
        o.querySequential(&filter);
        const double v = o.readNext() ? o.getDouble(column, -1.0) : -1.0;
        o.endQuery();
        return v;
    }

    // Every row of every feature class and data source, and every resource file.
    std::string snapshot()
    {
        std::string out;
        for (const wchar_t* c :
             {L"TerrainSurfaces", L"Roads", L"Coverages", L"Pipelines", L"Structures", L"DataSource"}) {
            out += dumpClass(model->Db(), c) + "--\n";
        }
        return out + dumpFolder(model->Db()->FilesPath() + L"Resources/");
    }

    kvo::api::CoreCityModelPtr model;
};

} // namespace ymrtest
