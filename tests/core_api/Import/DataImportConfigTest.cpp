/*
 * Checks the life of a single import configuration: creation by kind, completeness, the round
 * trips through JSON and through its database row, passwords, and removal. Most tests fill a
 * configuration from makeConfig, send it through toJson or save, and compare a second object built
 * from the result. Where a stored state cannot come from save itself, a raw DataSource row is
 * updated first and then read through the configuration. The credential cache is shared by the
 * whole process, so the password test clears it before relying on its content.
 */
#include "TestImport.h"

#include "core_api/Import/CredentialCache.h"

#include "YMR_Data/DataSource.h"

#include <cmath>

using namespace ymrtest;
using kvo::api::DataImportConfig;

namespace {

class DataImportConfigTest : public ImportFixture
{
};

TEST_F(DataImportConfigTest, CreateTakesOnlyTheExactKindGuid)
{
    // The comparison takes neither a trailing blank, nor another case, nor a shortened text; an
    // empty or null GUID gives no object instead of a failure.
    struct Case
    {
        const wchar_t* guid;
        bool made;
    } cases[] = {{L"YMR_TEST_CFG", true},
                 {L"YMR_TEST_CFG ", false},
                 {L"ymr_test_cfg", false},
                 {L"YMR_TEST_CF", false},
                 {L"", false},
                 {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid ? kvo::W2U(c.guid) : "null");
        EXPECT_EQ(DataImportConfig::Create(model.get(), c.guid) != nullptr, c.made);
    }
}

TEST_F(DataImportConfigTest, ANewConfigurationIsNotCompleteUntilItsSourceIsPlaced)
{
    auto c = makeConfig();
    c->sourceCoordSys.clear();
    EXPECT_EQ(c->getDateOfImport(), nullptr);
    // NaN marks an ordinate as not set, which keeps it apart from a real position at 0.
    EXPECT_TRUE(std::isnan(c->position[0]) && std::isnan(c->position[2]));
    EXPECT_EQ(c->scaling[1], 1.0);
    EXPECT_TRUE(c->isVisible);
    EXPECT_TRUE(kvo::StringUtils::IsGUID(c->guid()));
    EXPECT_FALSE(c->isComplete());

    c->sourceCoordSys = L"XY-M"; // arbitrary: needs a position in a real system
    EXPECT_FALSE(c->isComplete());
    c->posCoordSys = L"UTM84-32N";
    EXPECT_FALSE(c->isComplete());
    // One ordinate is enough to count as placed: x and z are still NaN here.
    c->position[1] = 5.0;
    EXPECT_TRUE(c->isComplete());
    c->targetClassName = L"Roads"; // not a candidate of this kind
    EXPECT_FALSE(c->isComplete());

    auto d = makeConfig();
    // An empty target class is filled in by setupDefaults with Buildings.
    d->targetClassName.clear();
    d->setupDefaults();
    EXPECT_EQ(d->targetClassName, L"Buildings");
}

TEST_F(DataImportConfigTest, JsonRoundTripAndItsLenientReading)
{
    auto c = makeConfig();
    c->description = L"Houses";
    c->tooltip = L"tip";
    c->tooltipProximity = 2.5;
    c->anchorType = 2;
    c->position = ymr::Vec<3, double>{{1.0, 2.0, std::nan("")}};
    c->offset[2] = 3.0;
    c->renderPrio = 7;
    c->isVisible = false;
    c->mode = L"fail";
    c->connectionString = L"File=\"" + root + L"s.json\";Username=ann;Password=secret";

    kvo::Dom json;
    c->toJson(json);
    // The order of the keys is part of the format: the kind comes first and its own settings come
    // last.
    EXPECT_EQ(json.keyAt(0), L"Provider");
    EXPECT_EQ(json.keyAt(json.size() - 1), L"Config");
    EXPECT_TRUE(json[L"Position"].isArray()); // x and y set, z NaN
    const std::wstring text = kvo::DomWriterJson::ToString(json);
    // The whole text is searched, so the password may not turn up under any key.
    EXPECT_EQ(text.find(L"secret"), std::wstring::npos);

    auto back = DataImportConfig::Create(model.get(), json);
    ASSERT_TRUE(back);
    // The cast holds because the Provider entry made Create choose the test kind.
    auto& t = static_cast<TestImportConfig&>(*back);
    EXPECT_EQ(t.description, L"Houses");
    EXPECT_EQ(t.tooltipProximity, 2.5);
    EXPECT_EQ(t.anchorType, 2);
    EXPECT_EQ(t.position[1], 2.0);
    EXPECT_EQ(t.offset[2], 3.0);
    EXPECT_EQ(t.renderPrio, 7);
    EXPECT_FALSE(t.isVisible);
    EXPECT_EQ(t.mode, L"fail");
    // The copy is a new configuration: it has its own GUID, no row yet (id 0) and no import date.
    EXPECT_NE(std::wstring(t.guid()), std::wstring(c->guid()));
    EXPECT_EQ(t.id(), 0);
    EXPECT_EQ(t.getDateOfImport(), nullptr);

    // With all three ordinates NaN the key is left out, while above two set ordinates were enough
    // to write it.
    c->position = ymr::Vec<3, double>{{std::nan(""), std::nan(""), std::nan("")}};
    kvo::Dom noPosition;
    c->toJson(noPosition);
    EXPECT_FALSE(noPosition.has(L"Position"));

    struct Case
    {
        const char* scaling;
        double y;
    } cases[] = {{"[2, 3]", 1.0}, {"[2, 3, 4, 5]", 1.0}, {"\"x\"", 1.0}, {"[2, 3, 4]", 3.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scaling);
        kvo::Dom doc;
        ASSERT_TRUE(kvo::DomReaderJson::FromString(
            std::string("{\"Provider\": \"YMR_TEST_CFG\", \"Scaling\": ") + k.scaling + "}", doc));
        auto s = DataImportConfig::Create(model.get(), doc);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->scaling[1], k.y);
        // A key missing from the document leaves the default in place.
        EXPECT_EQ(s->tooltipProximity, 0.0);
    }
    kvo::Dom noProvider;
    noProvider[L"Name"] = kvo::Dom(L"x");
    // Without a Provider, or with an unknown one, there is no kind to create and the result is
    // null.
    EXPECT_FALSE(DataImportConfig::Create(model.get(), noProvider));
    noProvider[L"Provider"] = kvo::Dom(L"NO_SUCH_KIND");
    EXPECT_FALSE(DataImportConfig::Create(model.get(), noProvider));
}

TEST_F(DataImportConfigTest, RowRoundTrip)
{
    auto c = makeConfig();
    c->description = L"Houses";
    // Each ordinate is stored on its own, so a missing y comes back as NaN beside a valid x.
    c->position = ymr::Vec<3, double>{{1.0, std::nan(""), 3.0}};
    c->rotation[2] = 45.0;
    c->link = L"http://example.org";
    c->mode = L"cancel";
    c->after = 4;
    c->save();
    ASSERT_GT(c->id(), 0);

    auto back = model->getDataImportConfig(c->id());
    ASSERT_TRUE(back);
    auto& t = static_cast<TestImportConfig&>(*back);
    EXPECT_EQ(std::wstring(t.guid()), std::wstring(c->guid()));
    EXPECT_EQ(t.description, L"Houses");
    EXPECT_EQ(t.position[0], 1.0);
    EXPECT_TRUE(std::isnan(t.position[1]));
    EXPECT_EQ(t.rotation[2], 45.0);
    EXPECT_EQ(t.link, L"http://example.org");
    EXPECT_EQ(t.renderPrio, c->id()); // 0 is read as the row id
    EXPECT_EQ(t.mode, L"cancel");
    EXPECT_EQ(t.after, 4);
    // Both paths end in the GUID and a slash; FilesPath brings its own closing slash, so none is
    // added before Resources.
    EXPECT_EQ(std::wstring(t.getResourcePath()), L"/Resources/Test Data/" + std::wstring(c->guid()) + L"/");
    EXPECT_EQ(std::wstring(t.getAbsResourcePath()),
              model->Db()->FilesPath() + L"Resources/Test Data/" + c->guid() + L"/");

    // Null row values: visible, scaling 1, position NaN.
    kvo::DataSource row(model->Db());
    row.setVisibility(nullptr);
    row.setScaling(nullptr, nullptr, nullptr);
    row.setPosition(nullptr, nullptr, nullptr);
    // Only the columns set on row are changed: the read below still finds the GUID written by
    // save.
    ASSERT_EQ(row.update(c->id()), 1);
    // Id 0 reads the configuration's own row again, so back picks up the nulls just written.
    ASSERT_TRUE(back->read(0));
    EXPECT_TRUE(back->isVisible);
    EXPECT_EQ(back->scaling[2], 1.0);
    EXPECT_TRUE(std::isnan(back->position[0]));
    // An id without a row makes the read fail.
    EXPECT_FALSE(back->read(9999));
}

TEST_F(DataImportConfigTest, ARowWithoutAGuidInGuidFormIsNotRead)
{
    auto c = makeConfig();
    c->save();
    // The GUID becomes a folder name in the resource path, so a text such as one climbing up the
    // folders must not get that far.
    for (const wchar_t* bad : {L"../../../etc", L"", L"abc"}) {
        kvo::DataSource row(model->Db());
        row.setGUID(bad);
        ASSERT_EQ(row.update(c->id()), 1);
        // Created and read by hand because the model's lookup returns an object even when its read
        // failed, which would hide the result.
        auto t = DataImportConfig::Create(model.get(), TestImportConfig::PROVIDER_GUID());
        EXPECT_FALSE(t->read(c->id())) << kvo::W2U(bad);
        // After the failed read there is no resource path at all, not one built from the bad text.
        EXPECT_TRUE(std::wstring(t->getAbsResourcePath()).empty());
    }
}

TEST_F(DataImportConfigTest, AnOlderPropertyBagRowIsRewrittenAsJson)
{
    auto c = makeConfig();
    c->save();
    kvo::PropertyBag bag;
    bag.SetValue(L"kind", std::wstring(L"test"));
    bag.SetValue(L"mode", std::wstring(L"throw"));
    bag.SetValue(L"after", int64_t(9));
    kvo::DataSource row(model->Db());
    // Puts the older encoding into the column directly, since save would not leave it there.
    row.setConfig(bag.Encode().c_str());
    ASSERT_EQ(row.update(c->id()), 1);

    // Reading the row also writes it back as JSON, so this has to come before the stored text is
    // checked.
    auto t = std::static_pointer_cast<TestImportConfig>(model->getDataImportConfig(c->id()));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mode, L"throw");
    EXPECT_EQ(t->after, 9);
    kvo::DataSource stored(model->Db());
    ASSERT_TRUE(stored.queryAndRead(c->id()));
    kvo::Dom config;
    ASSERT_TRUE(kvo::DomReaderJson::FromString(stored.getConfig(), config));
    EXPECT_EQ(config[L"mode"].asString(), L"throw");
    // The text is written indented, with CRLF line ends and tabs.
    EXPECT_NE(stored.getConfig().find(L"\r\n\t"), std::wstring::npos);

    // A text that parses neither way keeps the kind's settings.
    row.setConfig(L"garbage");
    ASSERT_EQ(row.update(c->id()), 1);
    // The read still succeeds, and t keeps the mode it got from the property bag above.
    EXPECT_TRUE(t->read(0));
    EXPECT_EQ(t->mode, L"throw");
}

TEST_F(DataImportConfigTest, PasswordsLiveOnlyInTheCredentialCache)
{
    // The cache outlives a single test, so entries left by an earlier one must not supply the
    // password.
    kvo::api::CredentialCache::Instance().clear();
    const std::wstring withPassword = L"Server=db.example;Username=ann;Password=s3cret";
    auto c = makeConfig();
    c->connectionString = withPassword;
    c->save();

    kvo::DataSource row(model->Db());
    // Reads the raw row, because a configuration would put the password back from the cache.
    ASSERT_TRUE(row.queryAndRead(c->id()));
    EXPECT_EQ(row.getConnectionString().find(L"s3cret"), std::wstring::npos);

    // The row has no password, but save left it in the cache, so the full connection string is put
    // together again.
    auto same = model->getDataImportConfig(c->id());
    EXPECT_EQ(same->connectionString, withPassword);
    // A marker text: when no credentials are needed, the argument must stay as it was.
    std::wstring user = L"unchanged";
    EXPECT_FALSE(same->needsConnectionCredentials(user));
    EXPECT_EQ(user, L"unchanged");

    kvo::api::CredentialCache::Instance().clear(); // a new process
    auto later = model->getDataImportConfig(c->id());
    EXPECT_NE(later->connectionString, withPassword);
    // With the cache empty the password is missing, and the user name from the stored connection
    // string is handed out for the prompt.
    EXPECT_TRUE(later->needsConnectionCredentials(user));
    EXPECT_EQ(user, L"ann");

    auto none = makeConfig();
    EXPECT_FALSE(none->needsConnectionCredentials(user));
    // The password must not reach the log either, whatever the level of the line.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.message.find("s3cret"), std::string::npos);
    }
}

TEST_F(DataImportConfigTest, RemoveTakesObjectsAndRowAway)
{
    writeSource(root + L"source.json", {{"a", 1, 1}, {"b", 2, 2}});
    auto c = makeConfig();
    run(*c);
    ymr::BBox2d area;
    uint64_t removed = 0;
    c->removeFeatures(&area, &removed);
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(area.max[0], 2.0);
    // Removing the features resets the import state but keeps the row, so the same configuration
    // can run again below.
    EXPECT_FALSE(c->hasBeenImported());
    EXPECT_TRUE(model->getDataImportConfig(c->id()));

    run(*c);
    c->remove(nullptr, &removed);
    // The count is added to the variable, not set: 2 from the first removal plus 2 from this one.
    EXPECT_EQ(removed, 4u);
    EXPECT_FALSE(model->getDataImportConfig(c->id()));

    auto never = makeConfig();
    never->remove(nullptr, nullptr); // id 0: the row removeFeatures saves goes again
    // An empty dump means that no data source row is left, neither of this configuration nor of
    // the one removed before.
    EXPECT_EQ(dumpClass(model->Db(), L"DataSource"), "");
}

} // namespace
