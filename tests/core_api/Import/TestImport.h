/*
 * Feeds the import frame a source small enough to foresee its rows and files, and lets a test
 * break the run at a chosen point. TestImportConfig holds the test's switches and makes a
 * TestImporter, which keeps a plain pointer back to it and reads the switches while it runs. Its
 * impl() parses the JSON and commits the objects one by one. ImportFixture registers the kind,
 * makes the model, builds configurations and runs them; snapshot() turns rows and resource files
 * into text, so that a test can compare the state before and after a run.
 */
#pragma once
// A small import kind for the frame's tests. Its source is a JSON file of point objects:
//   {"objects": [{"id": "a", "x": 1, "y": 2}, {"x": 3, "y": 4}]}   ("id": the external id)
// Each object becomes one Buildings row with a point geometry, and one resource file
// "obj/<n>.txt". The "Config" object carries a mode that makes the run fail, cancel or throw
// after "after" objects, and a mapping-script text (which the kind never runs).

#include "support/CoreModelFixture.h"

#include "core_api/Import/DataImportConfig.h"
#include "core_api/Import/DataImporter.h"
#include "core_api/Import/ResourceSwap.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomReaderJson.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/PropertyBag.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"
#include "YMR_Generator/TileCacheUpdater.h"

#include <optional>
#include <stdexcept>

namespace ymrtest {

struct TestImportConfig : kvo::api::DataImportConfig
{
    static const wchar_t* PROVIDER_GUID() { return L"YMR_TEST_CFG"; }
    explicit TestImportConfig(const kvo::api::CoreCityModel* m) : DataImportConfig(m) {}

    std::wstring mode; // "", "fail", "cancel", "throw"
    // Zero-based index of the object at which the mode acts, before that object is written. With
    // 2, objects 0 and 1 are committed first; with an index past the last object the mode has no
    // effect.
    int64_t after = 0;
    // A file whose contents the source digest reads besides the source (none when empty).
    std::wstring digestFile;
    // The step after the commit at which the run throws, as a crash there would stop it.
    std::optional<kvo::api::ResourceSwapStep> stopAt;
    std::wstring script;
    // Written by impl() through a const pointer, hence mutable. It stays -1 until impl() has run.
    mutable int pausesSeenInImpl = -1;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID(); }
    const char* sourceTypeName() const override { return "Test"; }
    int getGeoLocationCapabilities() const override { return 2; }
    bool sourceAvailable() const override { return kvo::File::IsFile(sourceFile()); }
    bool isFileBased() const override { return true; }
    void getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const override
    {
        const std::wstring f = sourceFile();
        out(f.c_str());
    }
    // Takes the first file only and replaces the whole connection string; an empty list leaves the
    // string as it was.
    void setSourceFiles(kvo::IEnumeration<const wchar_t*>& files) override
    {
        const wchar_t* f = nullptr;
        if (files.next(f)) {
            connectionString = L"File=\"" + std::wstring(f) + L"\"";
        }
    }
    // Returns the text between the first and the last quote. In File="a.json" these are at 5 and
    // 12, so 6 characters from position 6 are taken. With no quote, or just one, the result is
    // empty.
    std::wstring sourceFile() const
    {
        const size_t a = connectionString.find(L'"'), b = connectionString.rfind(L'"');
        return a == std::wstring::npos || b <= a ? std::wstring() : connectionString.substr(a + 1, b - a - 1);
    }

protected:
    void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const override
    {
        // The second class is offered only if the receiver returned true for the first.
        out(L"Buildings") && out(L"Trees");
    }
    // Defined after TestImporter, which is not yet a complete type here.
    std::shared_ptr<kvo::api::DataImporter> createImporter() const override;
    // Reads the keys that encode() writes, so change both together. The digest file and the stop
    // step are not stored, and a configuration read back has them unset.
    bool decode(const kvo::Dom& config) override
    {
        mode = config[L"mode"].asString();
        after = config[L"after"].asInt(0);
        script = config[L"propertyMappingJavaScript"].asString();
        return true;
    }
    // Refuses a bag of another kind by returning false, before any field is changed.
    bool decode(const kvo::PropertyBag& bag) override
    {
        std::wstring kind;
        if (!bag.GetValue(L"kind", kind) || kind != L"test") {
            return false;
        }
        bag.GetValue(L"mode", mode);
        bag.GetValue(L"after", after);
        return true;
    }
    void encode(kvo::Dom& config) const override
    {
        config[L"mode"] = kvo::Dom(mode);
        config[L"after"] = kvo::Dom(after);
        config[L"propertyMappingJavaScript"] = kvo::Dom(script);
    }
    std::wstring subFolderName() const override { return L"Test Data"; }
};

class TestImporter : public kvo::api::DataImporter
{
public:
    // The configuration must outlive the importer. m_config keeps the derived type, through which
    // the test's own switches are reached.
    explicit TestImporter(const TestImportConfig* c) : DataImporter(c), m_config(c) {}

    ymr::BBox3d srcExtent() const override
    {
        ymr::BBox3d box;
        const kvo::Dom list = objects();
        for (size_t i = 0; i < list.size(); ++i) {
            box.add(ymr::Vec<3, double>{{list[i][L"x"].asDouble(), list[i][L"y"].asDouble(), 0.0}});
        }
        return box;
    }

protected:
    // Without a digest file it returns false and leaves the list alone. Otherwise it names both
    // files and leaves the digest argument untouched.
    bool sourceDigest(kvo::api::Digest64&, std::vector<std::wstring>& files) const override
    {
        if (m_config->digestFile.empty()) {
            return false;
        }
        files = {m_config->sourceFile(), m_config->digestFile};
        return true;
    }
    void swapStepReached(kvo::api::ResourceSwapStep step) override
    {
        // An empty optional equals no step, so by default nothing is thrown.
        if (m_config->stopAt == step) {
            throw std::runtime_error("stopped after the commit");
        }
    }
    bool impl() override
    {
        // Recorded first, so that runs which fail, cancel or throw later have it too.
        m_config->pausesSeenInImpl = kvo::TileCacheUpdater::Instance().pauseCount();
        const kvo::Dom list = objects();
        kvo::CityObject object(config->database, config->targetClassName);
        for (size_t i = 0; i < list.size(); ++i) {
            if (static_cast<int64_t>(i) == m_config->after) {
                if (m_config->mode == L"fail") {
                    // Objects before this one have been committed by now, so a test can check what
                    // becomes of a half-done run.
                    return false;
                }
                if (m_config->mode == L"cancel") {
                    // The return value alone looks like success; this call is what tells a cancel
                    // apart.
                    markCancelled();
                    return true; // as a row loop does after a cancel
                }
                if (m_config->mode == L"throw") {
                    throw std::runtime_error("source broke");
                }
            }
            const kvo::Dom& o = list[i];
            if (o.has(L"id")) {
                object.setExternalID(o[L"id"].asString().c_str());
            }
            auto geometry = std::make_shared<kvo::GeometryBuffer>();
            geometry->setType(kvo::GeometryBuffer::Type::Point, false);
            geometry->addPart({{o[L"x"].asDouble(), o[L"y"].asDouble(), 0.0}});
            geoTransform(*geometry);
            object.setGeometry(geometry);
            std::wstring rel, abs;
            // The name comes from the position in the list, not from the id, so reordering the
            // source changes which object owns a file. Object 0 writes "object 0" to obj/0.txt;
            // the row stores the relative name, while the absolute one is used for writing.
            internalResourceName(L"obj/" + std::to_wstring(i) + L".txt", rel, abs);
            // The obj folder may not exist yet when the first file is written.
            kvo::File::CheckCreateDirectory(kvo::File::DirName(abs));
            writeFile(abs, "object " + std::to_string(i));
            object.setText(L"ModelUri", rel.c_str());
            commit(object);
        }
        return true;
    }

private:
    // Parses the file on each call, so a source rewritten between two runs is picked up by the
    // next one.
    kvo::Dom objects() const
    {
        kvo::Dom doc;
        kvo::DomReaderJson::FromFilename(m_config->sourceFile(), doc);
        return doc[L"objects"];
    }
    const TestImportConfig* m_config;
};

inline std::shared_ptr<kvo::api::DataImporter> TestImportConfig::createImporter() const
{
    return std::make_shared<TestImporter>(this);
}

inline void registerTestKind()
{
    // SetUp() gets here before each test of the fixture, so the same kind is registered repeatedly
    // in one process.
    kvo::api::DataImportConfig::RegisterKind(
        TestImportConfig::PROVIDER_GUID(),
        [](const kvo::api::CoreCityModel* m) { return std::make_shared<TestImportConfig>(m); });
}

struct Obj
{
    std::string id; // empty: no external id
    double x, y;
};

// Ids go in as they are, so they must not need JSON escaping. Coordinates get six decimals: {"a",
// 1, 2} becomes {"id": "a", "x": 1.000000, "y": 2.000000}. An empty list gives a valid source
// without objects.
inline void writeSource(const std::wstring& path, const std::vector<Obj>& objects)
{
    std::string text = "{\"objects\": [";
    for (size_t i = 0; i < objects.size(); ++i) {
        text += i ? ", {" : "{";
        if (!objects[i].id.empty()) {
            text += "\"id\": \"" + objects[i].id + "\", ";
        }
        text += "\"x\": " + std::to_string(objects[i].x) + ", \"y\": " + std::to_string(objects[i].y) + "}";
    }
    writeFile(path, text + "]}");
}

// Every column of every row of a class, one line per row, in id order.
inline std::string dumpClass(kvo::Database* db, const std::wstring& className)
{
    kvo::DatabaseObject rows(db, className);
    std::string out;
    if (!rows.querySequential()) {
        // Keeps a failed query distinct from a class without rows, which gives an empty string.
        return "<no query>";
    }
    while (rows.readNext()) {
        const fdo::TableDef* def = rows.tableDef();
        for (int i = 0; i < def->ColumnCount(); ++i) {
            const fdo::Value v = rows.getValue((*def)[i].Name());
            // Blobs add their byte count to the text, so a change of size shows in the comparison.
            out += kvo::W2U(v.AsText()) +
                   (v.kind() == fdo::Value::Kind::Blob ? std::to_string(v.Blob().size()) : "");
            out += "|";
        }
        out += "\n";
    }
    rows.endQuery();
    return out;
}

// Every file below a folder with its content.
inline std::string dumpFolder(const std::wstring& folder)
{
    // The map sorts by path, which makes the text independent of the order in which the folder is
    // listed.
    std::map<std::wstring, std::string> files;
    kvo::File::ProcessEntries(
        [&](const std::wstring& path) {
            std::ifstream in(kvo::W2U(path), std::ios::binary);
            files[path] = std::string(std::istreambuf_iterator<char>(in), {});
            return true;
        },
        folder, L"*", kvo::File::Files | kvo::File::Recursive | kvo::File::Hidden);
    std::string out;
    for (const auto& [path, content] : files) {
        out += kvo::W2U(path) + "=" + content + "\n";
    }
    return out;
}

class ImportFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        registerTestKind();
        model = createModel();
        ASSERT_TRUE(model);
    }

    // A complete test configuration reading the source file name (in the temporary folder).
    std::shared_ptr<TestImportConfig> makeConfig(const std::wstring& source = L"source.json",
                                                 const std::wstring& targetClass = L"Buildings")
    {
        // Receives the bare model pointer, so the fixture's model has to stay alive as long as the
        // configuration is used.
        auto c = std::make_shared<TestImportConfig>(model.get());
        c->name = L"Test source";
        c->connectionString = L"File=\"" + root + source + L"\"";
        c->targetClassName = targetClass;
        c->sourceCoordSys = L"LL84";
        return c;
    }

    struct Counts
    {
        uint64_t inserted = 0, updated = 0, removed = 0;
        bool operator==(const Counts& o) const
        {
            return inserted == o.inserted && updated == o.updated && removed == o.removed;
        }
    };
    // Without ok a failed import fails the test. A caller that expects failure passes ok and
    // checks it, and the counts are returned either way.
    Counts run(TestImportConfig& c, bool* ok = nullptr)
    {
        Counts n;
        const bool result = c.import(nullptr, &n.inserted, &n.updated, &n.removed, true);
        if (ok) {
            *ok = result;
        } else {
            EXPECT_TRUE(result);
        }
        return n;
    }
    // Database rows of the feature class and the data sources, and the resource files.
    std::string snapshot()
    {
        // Two equal snapshots around a run show that it left no trace in the buildings, the data
        // sources or the resource folder.
        return dumpClass(model->Db(), L"Buildings") + "--\n" + dumpClass(model->Db(), L"DataSource") +
               "--\n" + dumpFolder(model->Db()->FilesPath() + L"Resources/");
    }

    kvo::api::CoreCityModelPtr model;
};

} // namespace ymrtest
