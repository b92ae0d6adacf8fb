/*
 * Checks how a city model lists its data sources, and how it writes itself to a JSON document and
 * takes sources in from one. The tests write small source files, import them through
 * configurations, export the model with toJson and hand the document to importFromJson of another
 * model or of the same one. A source from such a document may need the caller's word before it
 * runs, given through a callback or an ImportConsent object. Results are read back from the
 * model's rows, so the order in which sources were added decides the indices used in the checks.
 */
#include "TestImport.h"

#include "core_api/Import/ImportConsent.h"

#include "YMR_Data/DataSource.h"

using namespace ymrtest;
using kvo::api::DataImportConfig;

namespace {

class CoreCityModelJsonTest : public ImportFixture
{
protected:
    int64_t countOf(const std::wstring& className)
    {
        // There is no filter by data source, so the count covers the rows of all sources that
        // wrote to the class.
        kvo::CityObject objects(model->Db(), className);
        return objects.queryCount();
    }
};

TEST_F(CoreCityModelJsonTest, DataSourcesAreTheRowsWhoseKindIsKnown)
{
    auto a = makeConfig();
    a->save();
    auto b = makeConfig();
    b->save();
    kvo::DataSource orphan(model->Db());
    // This row has a valid GUID but no provider, so no kind can be created for it: it is left out
    // of the list and its lookup gives null.
    orphan.setGUID(kvo::StringUtils::CreateGUID().c_str());
    const int64_t noProvider = orphan.insert();
    kvo::DataSource broken(model->Db());
    // The opposite case: the kind is known but the GUID is malformed. The list leaves the row out,
    // while the lookup by id still gives an object.
    broken.setGUID(L"not a guid");
    broken.setDataProviderGUID(TestImportConfig::PROVIDER_GUID());
    const int64_t badGuid = broken.insert();

    std::vector<std::shared_ptr<DataImportConfig>> all;
    kvo::EnumerateIntoPushBackContainer<decltype(all)> into(all);
    model->getDataImportConfigs(into);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->id(), a->id());
    EXPECT_EQ(all[1]->id(), b->id());
    EXPECT_FALSE(model->getDataImportConfig(noProvider));
    EXPECT_TRUE(model->getDataImportConfig(badGuid)); // returned even though its read failed

    int seen = 0;
    auto first = kvo::enumerateWith<std::shared_ptr<DataImportConfig>>([&seen](auto) {
        ++seen;
        // Returning false ends the enumeration, so only one of the two listed configurations is
        // seen.
        return false;
    });
    model->getDataImportConfigs(first);
    EXPECT_EQ(seen, 1);
}

TEST_F(CoreCityModelJsonTest, ModelJsonOfAModelWithoutBoundaryOrSources)
{
    kvo::Dom json;
    // An entry already in the document must be overwritten by toJson, not kept.
    json[L"Name"] = kvo::Dom(L"old");
    model->toJson(json);
    EXPECT_EQ(json[L"Name"].asString(), L"Town");
    EXPECT_EQ(json[L"CoordSys"].asString(), L"LL84");
    EXPECT_TRUE(kvo::StringUtils::EndsWith(json[L"ExportDate"].asString(), L"\n"));
    // 24 characters plus the newline, the length of a ctime text.
    EXPECT_EQ(json[L"ExportDate"].asString().size(), 25u);
    EXPECT_FALSE(json.has(L"Boundary"));
    EXPECT_TRUE(json[L"DataSources"].isArray());
    EXPECT_EQ(json[L"DataSources"].size(), 0u);
    // An empty array of sources counts as success; a document without the array does not.
    EXPECT_TRUE(model->importFromJson(json));

    model->setBoundary(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(8.0, 47.0, 9.0, 48.0)));
    model->toJson(json);
    EXPECT_EQ(json[L"Boundary"][L"type"].asString(), L"Polygon");
    // The indices are ring, point and ordinate: the third point of the outer ring has the box's
    // largest x, 9.
    EXPECT_EQ(json[L"Boundary"][L"coordinates"][0][2][0].asDouble(), 9.0);
}

TEST_F(CoreCityModelJsonTest, ModelJsonImportedIntoASecondModel)
{
    writeSource(root + L"a.json", {{"x", 1, 1}, {"y", 2, 2}});
    writeSource(root + L"b.json", {{"z", 5, 5}});
    auto a = makeConfig(L"a.json");
    a->script = L"while (true) {}";
    run(*a);
    auto b = makeConfig(L"b.json", L"Trees");
    run(*b);
    kvo::Dom json;
    model->toJson(json);
    ASSERT_EQ(json[L"DataSources"].size(), 2u);
    EXPECT_EQ(json[L"DataSources"][1][L"TargetClassName"].asString(), L"Trees");

    // Into another model through the caller's confirmation: asked once, for the source that
    // carries a script from a document this model did not write; the script is kept.
    auto second = createModel(L"Second");
    ASSERT_TRUE(second);
    std::vector<std::wstring> asked;
    EXPECT_TRUE(second->importFromJson(json, [&](const DataImportConfig& config) {
        asked.push_back(config.name);
        return true;
    }));
    EXPECT_EQ(asked.size(), 1u);
    std::vector<std::shared_ptr<DataImportConfig>> sources;
    // The enumerator appends to sources and is used again below, so sources must be cleared before
    // each new listing or the entries would add up.
    kvo::EnumerateIntoPushBackContainer<decltype(sources)> into(sources);
    second->getDataImportConfigs(into);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(sources[0]->hasBeenImported());
    // An imported source gets a GUID of its own, which keeps it apart from the one it was exported
    // from.
    EXPECT_NE(std::wstring(sources[0]->guid()), std::wstring(a->guid()));
    // The largest x in a.json is 2 and in b.json 5, so the order of the document is kept.
    EXPECT_EQ(sources[0]->queryExtent().max[0], 2.0);
    EXPECT_EQ(sources[1]->queryExtent().max[0], 5.0);
    EXPECT_EQ(static_cast<TestImportConfig&>(*sources[0]).script, L"while (true) {}");
    EXPECT_FALSE(sources[0]->mappingScriptUntrusted); // confirmed and run: the model's own now

    // Without the caller's word the script does not run: that source fails, stays recorded
    // with its script marked untrusted, and a re-import refuses it until the caller confirms.
    auto third = createModel(L"Third");
    ASSERT_TRUE(third);
    // One failed source makes the whole result false, yet the source after it is still imported,
    // as checked below.
    EXPECT_FALSE(third->importFromJson(json));
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, "mapping script from another model's document"));
    sources.clear();
    third->getDataImportConfigs(into);
    ASSERT_EQ(sources.size(), 2u);
    // This refers to the object held by sources[0], so sources must not be cleared until the last
    // use of it.
    auto& untrusted = static_cast<TestImportConfig&>(*sources[0]);
    EXPECT_EQ(untrusted.script, L"while (true) {}");
    EXPECT_TRUE(untrusted.mappingScriptUntrusted);
    EXPECT_FALSE(untrusted.hasBeenImported());
    EXPECT_TRUE(sources[1]->hasBeenImported());
    bool ok = true;
    run(untrusted, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(untrusted.importError().find(L"runs only after the caller confirms"), std::wstring::npos);
    {
        // The consent lives for this block only. The same run failed without it just above and now
        // inserts both objects of a.json.
        kvo::api::ImportConsent consent;
        EXPECT_EQ(run(untrusted).inserted, 2u);
    }
    // Looked up again by id, so that the outcome is checked on what the model gives back and not
    // on the object that ran.
    EXPECT_TRUE(third->getDataImportConfig(untrusted.id())->hasBeenImported());
    EXPECT_FALSE(third->getDataImportConfig(untrusted.id())->mappingScriptUntrusted);

    // The model's own sealed document keeps its scripts as they were; a changed document loses
    // the seal, and its script needs the caller's word again.
    EXPECT_TRUE(model->importFromJson(json));
    sources.clear();
    model->getDataImportConfigs(into);
    // The model already had a and b at 0 and 1; the import added their copies at 2 and 3, so index
    // 2 is the copy of a.
    EXPECT_EQ(static_cast<TestImportConfig&>(*sources[2]).script, L"while (true) {}");
    EXPECT_FALSE(sources[2]->mappingScriptUntrusted);
    // The script itself is untouched: a new name is enough to break the seal.
    json[L"DataSources"][0][L"Name"] = kvo::Dom(L"changed");
    EXPECT_FALSE(model->importFromJson(json));
    sources.clear();
    model->getDataImportConfigs(into);
    // The third pair of sources sits at 4 and 5, so index 4 is the copy of a from the changed
    // document.
    EXPECT_EQ(static_cast<TestImportConfig&>(*sources[4]).script, L"while (true) {}");
    EXPECT_TRUE(sources[4]->mappingScriptUntrusted);
}

TEST_F(CoreCityModelJsonTest, ImportFromJsonGoesOnAfterAFailureAndReportsIt)
{
    writeSource(root + L"a.json", {{"x", 1, 1}});
    kvo::Dom one;
    makeConfig(L"a.json")->toJson(one);
    kvo::Dom unknown = one;
    unknown[L"Provider"] = kvo::Dom(L"NO_SUCH_KIND");

    kvo::Dom json;
    json[L"DataSources"].append(one);
    // The unknown kind stands between two good entries, so the count shows whether the import went
    // on after it.
    json[L"DataSources"].append(unknown);
    json[L"DataSources"].append(one);
    EXPECT_FALSE(model->importFromJson(json));
    // Each of the two good entries brings its own row for the single object in a.json: 2 x 1 = 2.
    EXPECT_EQ(countOf(L"Buildings"), 2);

    // An object, a string and a missing key are all refused, since DataSources has to be an array.
    for (const char* text : {"{\"DataSources\": {}}", "{\"DataSources\": \"x\"}", "{}"}) {
        kvo::Dom doc;
        ASSERT_TRUE(kvo::DomReaderJson::FromString(std::string(text), doc));
        EXPECT_FALSE(model->importFromJson(doc)) << text;
    }
    EXPECT_EQ(countOf(L"Buildings"), 2);
}

TEST_F(CoreCityModelJsonTest, SourcesBeyondLocalFilesNeedTheCallersConsent)
{
    kvo::Dom remote;
    auto c = makeConfig();
    // GDAL reads paths with this prefix over HTTP, so the source is not a local file although it
    // has the form of one.
    c->connectionString = L"File=\"/vsicurl/http://example.org/objects.json\"";
    c->toJson(remote);
    kvo::Dom json;
    json[L"DataSources"].append(remote);

    EXPECT_FALSE(model->importFromJson(json));
    EXPECT_TRUE(log.contains(log4cplus::WARN_LOG_LEVEL, "not confirmed"));
    int asked = 0;
    // The result is left unchecked; what counts is that the source is put to the caller once, with
    // its connection string.
    model->importFromJson(json, [&](const DataImportConfig& config) {
        ++asked;
        return config.connectionString.find(L"example.org") != std::wstring::npos;
    });
    EXPECT_EQ(asked, 1);
}

} // namespace
