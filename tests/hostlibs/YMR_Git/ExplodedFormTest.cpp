// The serialised ("exploded") form of a model database: the row line, the file layout, the round
// trip through DeserializeDatabase, and commits that write only what changed.
#include "support/ModelCopy.h"

#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/RowLine.h"
#include "YMR_Git/TableLayout.h"
#include "YMR_Git/TableRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <set>

using kvo::RowLine;
using kvo::StoredValue;
using ymrtest::ModelCopy;

namespace {

// Sets only the member that goes with the kind and leaves the others at their defaults. real() and
// bytes() below follow the same pattern, so a kind and its member have to be kept in step by hand.
StoredValue integer(int64_t v)
{
    StoredValue s;
    s.kind = StoredValue::Kind::Int;
    s.i = v;
    return s;
}
StoredValue real(double v)
{
    StoredValue s;
    s.kind = StoredValue::Kind::Real;
    s.r = v;
    return s;
}
// The kind is a parameter because text and blob share the bytes member. The length comes from the
// std::string, so a caller with an embedded zero byte has to build the string with an explicit
// length, as the RowLine cases do; a plain literal would end at the first zero.
StoredValue bytes(StoredValue::Kind kind, const std::string& b)
{
    StoredValue s;
    s.kind = kind;
    s.bytes = b;
    return s;
}

// Every table of a database (the git layer's own and the local undo steps left out), with its
// columns and all rows, as text. Rows as a set: tables without an integer key number their rows in
// the order they came.
std::map<std::string, std::string> dumpTables(const std::wstring& path)
{
    std::map<std::string, std::string> tables;
    sqlite3* db = nullptr;
    sqlite3_open_v2(kvo::W2U(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> names;
    sqlite3_stmt* list = nullptr;
    // The query needs no ORDER BY, since the result is a map and so is ordered by table name.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
        // rfind(prefix, 0) can match only at position 0, so it is a starts-with test: "ymr_git_x"
        // is skipped, while "my_ymr_git_x" is kept. UndoSteps is left out by its exact name only.
        if (name.rfind("ymr_git_", 0) != 0 && name.rfind("sqlite_", 0) != 0 && name != "UndoSteps") {
            names.push_back(name);
        }
    }
    sqlite3_finalize(list);
    for (const std::string& name : names) {
        // A multiset sorts the lines, which removes the influence of row order, but still keeps
        // duplicates: two identical rows give two lines, so a copy that lost one of them compares
        // as different.
        std::multiset<std::string> lines;
        for (const std::string& sql :
             {"PRAGMA table_info(\"" + name + "\")", "SELECT * FROM \"" + name + "\""}) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::string line = sql.substr(0, 6);
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    // SQLite returns a null pointer for a NULL and for a zero-length blob alike. A
                    // std::string must not be built from null, hence the "" with length 0 below;
                    // the type number in front keeps the two cases distinct in the dump.
                    const char* b = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                    line += std::to_string(sqlite3_column_type(stmt, i)) + ":" +
                            std::string(b ? b : "", sqlite3_column_bytes(stmt, i)) + "|";
                }
                lines.insert(line);
            }
            sqlite3_finalize(stmt);
        }
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        tables[name] = text;
    }
    sqlite3_close(db);
    return tables;
}

} // namespace

TEST(RowLineTest, EveryStoredValueComesBackExactly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        // A whole-numbered real is expected as 3.0 and not 3, because a number without a fraction,
        // like 42, reads back as an integer and the kind would be lost. NaN and infinity have no
        // JSON number, so they are expected as an object with a "$real" key.
        StoredValue value;
        const char* line; // null: not checked, only the round trip
    } cases[] = {
        {integer(42), R"({"c":42})"},
        {integer(std::numeric_limits<int64_t>::min()), R"({"c":-9223372036854775808})"},
        {real(3.0), R"({"c":3.0})"},
        {real(2.5), R"({"c":2.5})"},
        {real(1e300), nullptr},
        {real(0.1 + 0.2), nullptr},
        {real(-0.0), nullptr},
        {real(nan), R"({"c":{"$real":"nan"}})"},
        {real(-inf), R"({"c":{"$real":"-inf"}})"},
        {bytes(StoredValue::Kind::Text, "Zürich \"Nord\"\n\ttab"), nullptr},
        {bytes(StoredValue::Kind::Text, "{\"$blob\":\"AA==\"}"), nullptr},
        {bytes(StoredValue::Kind::Text, std::string("bad \xff\xfe utf8", 12)), nullptr},
        {bytes(StoredValue::Kind::Text, std::string("nul\0inside", 10)), nullptr},
        {bytes(StoredValue::Kind::Blob, std::string("\x00\x01\xff", 3)), nullptr},
        {bytes(StoredValue::Kind::Blob, ""), nullptr},
    };
    for (const Case& c : cases) {
        const std::string line = RowLine::Write({{"c", c.value}});
        SCOPED_TRACE(line);
        // One of the texts contains a line break, so this holds only if Write escapes it. A raw
        // break would split one row over two lines.
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one line per row";
        if (c.line) {
            EXPECT_EQ(line, c.line);
        }
        RowLine::Columns back;
        ASSERT_TRUE(RowLine::Parse(line, back));
        ASSERT_EQ(back.size(), 1u);
        const StoredValue& v = back[0].second;
        // NaN compares unequal even to itself, so this case checks the kind and isnan instead of
        // using ==.
        if (c.value.kind == StoredValue::Kind::Real && std::isnan(c.value.r)) {
            EXPECT_TRUE(v.kind == StoredValue::Kind::Real && std::isnan(v.r));
        } else {
            EXPECT_TRUE(v == c.value);
            // -0.0 == 0.0 is true for doubles, so the comparison above cannot notice a lost minus
            // sign; only the sign bit shows it.
            if (c.value.kind == StoredValue::Kind::Real) {
                EXPECT_EQ(std::signbit(v.r), std::signbit(c.value.r));
            }
        }
    }
    // Column order of the table does not matter; NULLs are left out.
    EXPECT_EQ(RowLine::Write({{"b", integer(1)}, {"a", StoredValue()}, {"C", integer(2)}}),
              R"({"C":2,"b":1})");
    // In order: an empty line, an object cut short, an array where an object is needed, the same
    // column twice, an unknown word for a special real, and text after the closing brace. Parse
    // has to report each by returning false.
    for (const char* bad : {"", "{", "[1]", R"({"a":1,"a":2})", R"({"a":{"$real":"x"}})", R"({"a":1} x)"}) {
        RowLine::Columns out;
        EXPECT_FALSE(RowLine::Parse(bad, out)) << bad;
    }
}

// An update by key stores the line's key as the line has it: a key that matches only under a
// collation or type that stores equal values apart is written again, and a table that is all key
// is matched on every key column.
TEST(TableRowsTest, AnUpdateLeavesTheRowWithTheLinesKeyAndValues)
{
    struct Case
    {
        // The text between the brackets of CREATE TABLE t (...). The cases differ mainly in how
        // the key is declared, as this decides which values SQLite takes as equal.
        const char* table;
        const char* stored;            // INSERT of the local row
        std::vector<StoredValue> line; // the incoming row, in column order
        // What Update has to report through its out parameter. A key that matches no row is not an
        // error: Update still returns true, and found is false.
        bool found;
        const char* after; // quote() of every column of every row, by rowid
    };
    // Two examples. With NOCASE, the stored 'AB' is matched by the line's 'ab', and the row must
    // end as 'ab'. A key column without a type stores the integer 1 and the real 1.0 as they came
    // though they compare equal, so the row must end as 1.0. In the fifth case ('x','2') agrees
    // with ('x','1') in the first key column only, so nothing may be found or changed.
    const Case cases[] = {
        {"GUID TEXT UNIQUE, Name TEXT",
         "'g1', 'old'",
         {bytes(StoredValue::Kind::Text, "g1"), bytes(StoredValue::Kind::Text, "new")},
         true,
         "'g1','new';"},
        {"GUID TEXT COLLATE NOCASE UNIQUE, Name TEXT",
         "'AB', 'old'",
         {bytes(StoredValue::Kind::Text, "ab"), bytes(StoredValue::Kind::Text, "new")},
         true,
         "'ab','new';"},
        {"K PRIMARY KEY, Name TEXT",
         "1, 'old'",
         {real(1.0), bytes(StoredValue::Kind::Text, "new")},
         true,
         "1.0,'new';"},
        {"K REAL PRIMARY KEY, Name TEXT",
         "1.5, 'old'",
         {real(1.5), bytes(StoredValue::Kind::Text, "new")},
         true,
         "1.5,'new';"},
        {"A TEXT, B TEXT, PRIMARY KEY (A, B)",
         "'x', '1'",
         {bytes(StoredValue::Kind::Text, "x"), bytes(StoredValue::Kind::Text, "2")},
         false,
         "'x','1';"},
        {"A TEXT, B TEXT, PRIMARY KEY (A, B)",
         "'x', '1'",
         {bytes(StoredValue::Kind::Text, "x"), bytes(StoredValue::Kind::Text, "1")},
         true,
         "'x','1';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QTemporaryDir dir;
        const std::string path = dir.filePath("t.sqlite").toStdString();
        kvo::SqliteDb db;
        ASSERT_TRUE(db.Open(path, true, true));
        ASSERT_TRUE(db.Exec(std::string("CREATE TABLE t (") + c.table + ")"));
        ASSERT_TRUE(db.Exec(std::string("INSERT INTO t VALUES (") + c.stored + ")"));
        // The order matters here: the table has to exist before its layout is read, TableRows is
        // built from that layout, and Prepare comes before the first Update.
        kvo::TableLayout layout;
        ASSERT_TRUE(kvo::TableLayout::Read(db, "t", layout, nullptr));
        kvo::TableRows rows(db, layout);
        ASSERT_TRUE(rows.Prepare(nullptr));
        bool found = false;
        ASSERT_TRUE(rows.Update(c.line, found));
        EXPECT_EQ(c.found, found);
        // quote() returns each value as an SQL literal, which makes 1 and 1.0 or 'ab' and 'AB'
        // visibly different in the result. The expression is written for exactly two columns, so a
        // case with another number of columns would need this extended.
        const std::string columns = layout.columns.size() == 2
                                        ? "quote(t.\"" + layout.columns[0].name + "\") || ',' || quote(t.\"" +
                                              layout.columns[1].name + "\")"
                                        : "";
        // The connection that made the update is closed first, and the result is read through a
        // separate read-only one. The check therefore sees what was stored in the file and not the
        // state of the writer.
        db.Close();
        sqlite3* reader = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr));
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_prepare_v2(reader, ("SELECT " + columns + " FROM t ORDER BY rowid").c_str(), -1,
                                     &stmt, nullptr));
        std::string after;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            after += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) + std::string(";");
        }
        sqlite3_finalize(stmt);
        sqlite3_close(reader);
        EXPECT_EQ(c.after, after);
    }
}

TEST(ExplodedLayoutTest, NamesFromTheDatabaseStayInsideTheirFolder)
{
    // Each name serves both as table name and as row key. The table name is cut to 100 characters
    // while the key is passed whole, so the 300 character name tests how a long key is handled.
    for (const std::string& name : std::vector<std::string>{"Buildings", "../../etc", "a/b", ".git", "..",
                                                            "x y", std::string(300, 'k')}) {
        const std::string path = kvo::ExplodedLayout::RowPath(name.substr(0, 100), name);
        SCOPED_TRACE(path);
        const QStringList parts = QString::fromStdString(path).split('/');
        // Splitting at '/' must give exactly four parts, so a slash inside a name, as in "a/b" or
        // "../../etc", may not appear in the path as a separator.
        ASSERT_EQ(parts.size(), 4) << "table, two shard levels, row";
        for (const QString& part : parts) {
            // The ban on a leading dot covers "..", which would climb out of the folder, and
            // ".git", which git does not accept as a path component.
            EXPECT_FALSE(part.isEmpty() || part.startsWith('.'));
            // 255 is the usual limit of file systems for one path component, so the 300 character
            // key cannot appear in full as a file name.
            EXPECT_LE(part.size(), 255);
        }
        std::string back;
        // Only names that were not cut above can be decoded back to the original, so the 300
        // character one is left out of this check.
        if (name.size() < 100) {
            ASSERT_TRUE(kvo::ExplodedLayout::Decode(parts[0].toStdString(), back));
            EXPECT_EQ(back, name);
        }
    }
    std::string out;
    // An escape cut off after one digit has to be refused, not taken as literal text.
    EXPECT_FALSE(kvo::ExplodedLayout::Decode("a%2", out));
    EXPECT_FALSE(kvo::ExplodedLayout::Decode("a%2f", out)) << "only the upper-case form is written";
}

// Gives every test a new model in subfolder "a" of a temporary folder. Clones and rebuilt
// databases go beside it under the same folder, so they disappear with it and do not show up in
// the model's own repository.
class ExplodedFormTest : public ::testing::Test
{
protected:
    // Uses ASSERT because a failure here makes the rest pointless: gtest skips the test body after
    // a fatal failure in SetUp. The subfolder is made before ModelCopy is given its path.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkdir("a");
        model = std::make_unique<ModelCopy>(dir.filePath("a"));
        ASSERT_TRUE(model->Create());
    }
    // The name is appended without a separator, so this relies on Files() ending in one. The
    // folder need not exist on disk: the first test below asserts that it is absent and still
    // rebuilds the database from this path.
    QString exploded() const { return kvo::toQ(model->Files()) + "exploded"; }

    // Declared before model on purpose or not, the order counts: members are destroyed in reverse,
    // so the model goes before the folder that holds its files is deleted.
    QTemporaryDir dir;
    std::unique_ptr<ModelCopy> model;
};

TEST_F(ExplodedFormTest, DatabaseComesBackExactlyFromItsSerialisedForm)
{
    model->AddBuildings(40, "House");
    // Values a model holds beside the plain ones: NULLs, odd texts, a row without a GUID of its own,
    // a data source, a table the model's schema does not know.
    ASSERT_TRUE(ymrtest::execSql(
        model->path,
        "INSERT INTO Buildings(GUID, Name, RoofHeight, Description) VALUES ('odd', 'Quote '' \"x\" "
        "Zürich', 1e300, char(10) || 'line');"
        "INSERT INTO Buildings(Name) VALUES ('no guid yet');"
        "INSERT INTO DataSource(GUID, Name, TargetClassName) VALUES ('ds-1', 'Terrain', 'TerrainTextures');"
        "CREATE TABLE Extra(Key TEXT PRIMARY KEY, Value BLOB, Amount REAL);"
        "INSERT INTO Extra VALUES ('k', x'00ff', -0.5);"
        "UPDATE Buildings SET Name = CAST(x'41ff42' AS TEXT) WHERE GUID = 'odd';"));
    ASSERT_TRUE(model->Repo().Commit(L"First")) << model->Repo().LastError().toStdString();

    // One file per row in the commit, two shard levels below the table's folder; none of them in
    // the work tree.
    const QString files = kvo::toQ(model->Files());
    // Any building will do; this takes the first by GUID order of the map.
    const std::string guid = model->Buildings().begin()->first;
    const QString rowFile =
        "exploded/" + QString::fromStdString(kvo::ExplodedLayout::RowPath("Buildings", guid));
    // cat-file -t prints the type of the object at a path in the commit, so "blob" proves that the
    // file is in HEAD without needing it on disk.
    EXPECT_EQ(ymrtest::runGit(files, {"cat-file", "-t", "HEAD:exploded/Buildings/table.json"}), "blob");
    EXPECT_EQ(ymrtest::runGit(files, {"cat-file", "-t", "HEAD:" + rowFile}), "blob");
    EXPECT_FALSE(QFileInfo::exists(exploded()));
    // Git would normally list files missing from the work tree as deleted. An empty status shows
    // that the absent row files are not reported that way.
    EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "") << "everything is committed";

    const std::wstring copy = kvo::fromQ(dir.filePath("copy.sqlite"));
    ASSERT_TRUE(kvo::DeserializeDatabase(copy, kvo::fromQ(exploded())));
    // Both dumps are taken after the commit. By then the row inserted without a GUID has one in
    // the model too, so the two sides can be equal.
    const auto before = dumpTables(model->path);
    const auto after = dumpTables(copy);
    // The loop below walks the tables of the original only, so a surplus table in the copy would
    // be noticed by this count alone.
    EXPECT_EQ(before.size(), after.size());
    for (const auto& [table, text] : before) {
        EXPECT_EQ(after.count(table) ? after.at(table) : "(missing)", text) << table;
    }
    EXPECT_EQ(ymrtest::rowsByGuid(copy, "Buildings").count(""), 0u) << "the row without GUID got one";

    // The rebuilt database opens as a model and is in step with the repository: nothing to commit.
    kvo::Database reopened;
    ASSERT_TRUE(reopened.Open(copy, nullptr));
}

// A clone's database is built from its commit while git still prepares the work tree: the rows
// come from the commit named, whatever the index holds, and only a full commit id is taken.
TEST_F(ExplodedFormTest, ACommitsRowsComeBackWhateverTheWorkTreeHolds)
{
    model->AddBuildings(40, "House");
    ASSERT_TRUE(model->Repo().Commit(L"First")) << model->Repo().LastError().toStdString();
    // rev-parse gives the full commit id, the one form DeserializeCommit is to accept; the
    // refusals further down are made from it.
    const std::string first = ymrtest::runGit(kvo::toQ(model->Files()), {"rev-parse", "HEAD"}).toStdString();
    // Kept now because the next update renames every building. After that the model itself can no
    // longer serve as the expected state of the first commit.
    const auto firstTables = dumpTables(model->path);
    ASSERT_TRUE(ymrtest::execSql(model->path, "UPDATE Buildings SET Name = 'Changed';"));
    ASSERT_TRUE(model->Repo().Commit(L"Second"));

    // Nothing checked out and an empty index: read from the folder, the rows would be missing.
    const QString clone = dir.filePath("bare-work");
    ymrtest::runGit(dir.path(), {"clone", "-q", "--no-checkout", kvo::toQ(model->Files()), clone});
    const std::wstring older = kvo::fromQ(dir.filePath("older.sqlite"));
    // Takes the folder of the clone, not its "exploded" subfolder as DeserializeDatabase does.
    // HEAD of the clone is at the second commit by now, so getting the first tables back shows
    // that the id decides.
    ASSERT_TRUE(kvo::DeserializeCommit(older, kvo::fromQ(clone), first));
    EXPECT_EQ(dumpTables(older), firstTables);
    const std::string second = ymrtest::runGit(clone, {"rev-parse", "HEAD"}).toStdString();
    const std::wstring newer = kvo::fromQ(dir.filePath("newer.sqlite"));
    ASSERT_TRUE(kvo::DeserializeCommit(newer, kvo::fromQ(clone), second));
    EXPECT_EQ(dumpTables(newer), dumpTables(model->path));

    // In order: a symbolic name, a text that git could read as an option, an id shortened to 12
    // characters, a well-formed id that names no commit, and the full id with a line break after
    // it.
    for (const std::string& commit : {std::string("HEAD"), std::string("--output=x"), first.substr(0, 12),
                                      std::string(40, '0'), first + "\n"}) {
        SCOPED_TRACE(commit);
        // All rounds share this one target. That works only because a refused call leaves no file,
        // which the check below confirms each time; otherwise later rounds would fail merely
        // because the target exists.
        const std::wstring refused = kvo::fromQ(dir.filePath("refused.sqlite"));
        EXPECT_FALSE(kvo::DeserializeCommit(refused, kvo::fromQ(clone), commit));
        EXPECT_FALSE(QFileInfo::exists(kvo::toQ(refused)));
    }
    // The same call succeeded above with these arguments; the only difference is that the target
    // file is there now.
    EXPECT_FALSE(kvo::DeserializeCommit(older, kvo::fromQ(clone), first)) << "the target exists";
}

TEST_F(ExplodedFormTest, RebuildingRefusesATargetThatExistsAndARowInTheWrongPlace)
{
    model->AddBuildings(3, "House");
    ASSERT_TRUE(model->Repo().Commit(L"First"));
    const std::wstring copy = kvo::fromQ(dir.filePath("copy.sqlite"));
    // Opening for writing creates an empty file, and the temporary QFile closes it again at the
    // end of the statement.
    QFile(kvo::toQ(copy)).open(QIODevice::WriteOnly);
    EXPECT_FALSE(kvo::DeserializeDatabase(copy, kvo::fromQ(exploded())));
    EXPECT_EQ(QFileInfo(kvo::toQ(copy)).size(), 0) << "an existing file is left alone";
    // The target has to be gone before the next attempts. If it stayed, they would be refused for
    // that reason and would prove nothing about the row files.
    QFile::remove(kvo::toQ(copy));

    // A row file under a name other than its key, and a link (a hostile or broken clone): refused
    // from a folder on disk and from a commit.
    const QString plain = dir.filePath("plain");
    ymrtest::runGit(dir.path(), {"clone", "-q", kvo::toQ(model->Files()), plain});
    const std::string guid = model->Buildings().begin()->first;
    const QString from =
        plain + "/exploded/" + QString::fromStdString(kvo::ExplodedLayout::RowPath("Buildings", guid));
    // The place that belongs to the key "other", while the file moved there still contains the row
    // of guid. Its shard folders may not exist yet, hence the mkpath before the rename.
    const QString to =
        plain + "/exploded/" + QString::fromStdString(kvo::ExplodedLayout::RowPath("Buildings", "other"));
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::rename(from, to));
    // The identity is passed on the command line so that the commit does not depend on a git
    // configuration of the user running the test.
    const QStringList commit{"-c", "user.name=t", "-c", "user.email=t@x", "commit", "-q", "-m", "x"};
    EXPECT_FALSE(kvo::DeserializeDatabase(copy, kvo::fromQ(plain + "/exploded"))) << "on disk";
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(copy))) << "nothing is left behind on failure";
    ymrtest::runGit(plain, {"add", "-A"});
    ymrtest::runGit(plain, commit);
    EXPECT_FALSE(kvo::DeserializeDatabase(copy, kvo::fromQ(plain + "/exploded"))) << "committed";
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(copy)));
    // The row goes back to its proper place first, so the link is the only thing wrong in the last
    // attempt.
    ASSERT_TRUE(QFile::rename(to, from));
    ASSERT_TRUE(QFile::link("/etc/passwd", to));
    ymrtest::runGit(plain, {"add", "-A"});
    ymrtest::runGit(plain, commit);
    EXPECT_FALSE(kvo::DeserializeDatabase(copy, kvo::fromQ(plain + "/exploded")));
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(copy)));
}

// A repository written before tables named "ymr_local_..." stayed out of repositories may hold a
// user's table of such a name: the model still comes back, the table with its rows, unwatched.
TEST_F(ExplodedFormTest, AnOlderRepositoryWithALocalNamedTableStillLoads)
{
    ASSERT_TRUE(ymrtest::execSql(model->path, "CREATE TABLE Extra(Key TEXT PRIMARY KEY, Value TEXT);"
                                              "INSERT INTO Extra VALUES ('k', 'kept');"));
    model->AddBuildings(2, "House");
    ASSERT_TRUE(model->Repo().Commit(L"First")) << model->Repo().LastError().toStdString();
    const QString plain = dir.filePath("plain");
    ymrtest::runGit(dir.path(), {"clone", "-q", kvo::toQ(model->Files()), plain});
    // The table is committed under an ordinary name and renamed only in the clone, because a
    // current commit would leave a table with the "ymr_local_" prefix out.
    ASSERT_TRUE(ymrtest::renameSerialisedTable(plain + "/exploded", "Extra", "ymr_local_notes"));

    const std::wstring copy = kvo::fromQ(dir.filePath("copy.sqlite"));
    ASSERT_TRUE(kvo::DeserializeDatabase(copy, kvo::fromQ(plain + "/exploded")));
    const auto tables = dumpTables(copy);
    ASSERT_EQ(tables.count("ymr_local_notes"), 1u);
    EXPECT_NE(tables.at("ymr_local_notes").find("kept"), std::string::npos);
    EXPECT_EQ(tables.count("Extra"), 0u);
    // The other tables must load as usual beside the renamed one.
    EXPECT_EQ(ymrtest::rowsByGuid(copy, "Buildings").size(), 2u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(kvo::W2U(copy).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* triggers = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'ymr_local_notes'", -1,
        &triggers, nullptr);
    // count(*) yields one row even when nothing matches, so a missing row here means the query
    // failed and not that there are no triggers.
    ASSERT_EQ(sqlite3_step(triggers), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(triggers, 0), 0) << "its changes are never journalled";
    sqlite3_finalize(triggers);
    sqlite3_close(db);
}

TEST_F(ExplodedFormTest, LaterCommitsWriteOnlyTheRowsThatChanged)
{
    const auto guids = model->AddBuildings(200, "House");
    ASSERT_TRUE(model->Repo().Commit(L"First"));
    const QString files = kvo::toQ(model->Files());

    // One change of each kind, a modified, a removed and an added row, among 200. Each should
    // touch exactly one file, so the diff has three entries although the table has many more rows.
    model->Rename(guids[3], "Renamed");
    model->Remove(guids[7]);
    const auto added = model->AddBuildings(1, "New");
    ASSERT_TRUE(model->Repo().Commit(L"Second")) << model->Repo().LastError().toStdString();
    // --name-status prints a letter, a tab and the path per file. Git orders these by path, while
    // the expected list is written by letter, so both are sorted before they are compared.
    QStringList changed = ymrtest::runGit(files, {"diff", "--name-status", "HEAD~1", "HEAD"}).split('\n');
    changed.sort();
    const auto path = [](const std::string& g) {
        return QString("exploded/") + QString::fromStdString(kvo::ExplodedLayout::RowPath("Buildings", g));
    };
    QStringList expected{"A\t" + path(added[0]), "D\t" + path(guids[7]), "M\t" + path(guids[3])};
    expected.sort();
    EXPECT_EQ(changed, expected);

    // Nothing pending: the commit is kept as it is, no empty commit is made.
    const QString head = ymrtest::runGit(files, {"rev-parse", "HEAD"});
    // Commit reports success when there is nothing to do; the unchanged id of HEAD below shows
    // that no new commit was made.
    EXPECT_TRUE(model->Repo().Commit(L"Nothing"));
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD"}), head);
    EXPECT_FALSE(model->Repo().IsDirty());
}

TEST_F(ExplodedFormTest, CommitsOfOneObjectFollowEachChangeOfTheSchema)
{
    // One object commits throughout, as in a session: what it learnt of the tables at one commit
    // must not hide a change of the schema from the next.
    const auto guids = model->AddBuildings(30, "House");
    ASSERT_TRUE(model->Repo().Commit(L"First"));
    // The cases build on each other and must stay in this order: Extra is created in the second,
    // gets the row 'l' in the fifth and is dropped in the last.
    const struct Case
    {
        const char* name;
        // A std::string and not a const char*, since some statements are put together with GUIDs
        // known only at run time.
        std::string sql;
    } cases[] = {
        {"a column added", "ALTER TABLE Buildings ADD COLUMN Floors INTEGER DEFAULT 3;"
                           "UPDATE Buildings SET Floors = 9 WHERE GUID = '" +
                               guids[1] + "';"},
        {"a table added",
         "CREATE TABLE Extra(Key TEXT PRIMARY KEY, Value REAL); INSERT INTO Extra VALUES ('k', 1.5);"},
        {"a row changed while its table was not watched",
         "DROP TRIGGER ymr_git_Buildings_u; UPDATE Buildings SET Name = 'Unwatched' WHERE GUID = '" +
             guids[2] + "';"},
        {"an index added", "CREATE INDEX Buildings_Name ON Buildings(Name);"},
        {"rows without a GUID and rows of the new table",
         "INSERT INTO Buildings(Name) VALUES ('no guid'); INSERT INTO Extra VALUES ('l', 2.5);"},
        {"a table dropped", "DROP TABLE Extra;"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The SQL runs on the database file directly and not through the repository object, which
        // therefore has to find out about each change itself at the next commit.
        ASSERT_TRUE(ymrtest::execSql(model->path, c.sql));
        ASSERT_TRUE(model->Repo().Commit(L"Change")) << model->Repo().LastError().toStdString();
        // The counter gives each round a new clone and a new database, as DeserializeDatabase
        // refuses a target that exists.
        const QString clone = dir.filePath(QStringLiteral("clone%1").arg(++n));
        ymrtest::runGit(dir.path(), {"clone", "-q", kvo::toQ(model->Files()), clone});
        const std::wstring copy = kvo::fromQ(clone + ".sqlite");
        ASSERT_TRUE(kvo::DeserializeDatabase(copy, kvo::fromQ(clone + "/exploded")));
        // Compares the columns and rows of the whole database, not only the table just changed. In
        // the unwatched case, for example, a commit that relied on the dropped trigger would leave
        // the old name in the copy and fail here.
        EXPECT_EQ(dumpTables(copy), dumpTables(model->path));
        EXPECT_FALSE(model->Repo().IsDirty());
    }
    // Looks at the model's own database and not at a copy: the building inserted without a GUID
    // must have received one there as well.
    EXPECT_EQ(ymrtest::rowsByGuid(model->path, "Buildings").count(""), 0u);
}
