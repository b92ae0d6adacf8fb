#pragma once
// A copy of a model for repository tests: a model database (built-in template) with its files
// folder in a temporary folder, written to through its own SQLite connections the way any program
// would, and read back row by row keyed by GUID.

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/GitRepo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace ymrtest {

// Runs SQL on the file through a connection of its own; false (with a test failure) on error.
inline bool execSql(const std::wstring& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(kvo::W2U(path).c_str(), &db) == SQLITE_OK;
    char* error = nullptr;
    ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    EXPECT_TRUE(ok) << (error ? error : sqlite3_errmsg(db)) << "\n" << sql.substr(0, 200);
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// Every row of a table, keyed by GUID, as "column=value" pairs of all columns but the local row id
// (copies that add rows on their own number them apart; the GUID names a row).
inline std::map<std::string, std::string> rowsByGuid(const std::wstring& path, const std::string& table)
{
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(kvo::W2U(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &stmt, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::string guid;
        std::string text;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const std::string name = sqlite3_column_name(stmt, i);
            const int type = sqlite3_column_type(stmt, i);
            const char* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            const std::string value =
                type == SQLITE_NULL ? "NULL"
                                    : std::to_string(type) + ":" +
                                          std::string(bytes ? bytes : "", sqlite3_column_bytes(stmt, i));
            if (name == "GUID") {
                guid =
                    type == SQLITE_NULL ? "" : std::string(bytes ? bytes : "", sqlite3_column_bytes(stmt, i));
            } else if (name != "ID") {
                text += name + "=" + value + ";";
            }
        }
        rows[guid] = text;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Runs git in dir and gives its output (trimmed); a failure is a test failure.
inline QString runGit(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.start("git", QStringList{"-C", dir} + args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Renames a table in a serialised form on disk: its folder and the name its layout file gives (a
// form that this layer would not write, as an older version may have). False (with a test
// failure) when the layout does not name the table.
inline bool renameSerialisedTable(const QString& exploded, const QString& from, const QString& to)
{
    QFile layout(exploded + "/" + to + "/table.json");
    const bool moved = QDir(exploded).rename(from, to) && layout.open(QIODevice::ReadOnly);
    QByteArray text = layout.readAll();
    layout.close();
    const QByteArray name = "\"" + from.toUtf8() + "\"";
    EXPECT_TRUE(moved && text.contains(name)) << from.toStdString();
    text.replace(name, "\"" + to.toUtf8() + "\"");
    return moved && text.contains(to.toUtf8()) && layout.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           layout.write(text) == text.size();
}

inline std::string newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

class ModelCopy
{
public:
    explicit ModelCopy(const QString& folder) : path(kvo::fromQ(folder + "/Town.sqlite")) {}

    // A new model database.
    bool Create()
    {
        kvo::SRSCoordSysPtr cs = kvo::SRSCoordSys::Create(L"LL84");
        return db.Create(path, cs, L"");
    }
    bool Open() { return db.Open(path, nullptr); }
    kvo::DbVersions& Repo() { return *db.FeatureRepo(); }
    std::wstring Files() const { return db.FilesPath(); }

    // n new buildings; their GUIDs.
    std::vector<std::string> AddBuildings(int n, const std::string& name)
    {
        std::vector<std::string> guids;
        std::string sql = "BEGIN;";
        for (int i = 0; i < n; ++i) {
            guids.push_back(newGuid());
            sql += "INSERT INTO Buildings(GUID, Name, RoofHeight, RoofType, Geometry) VALUES ('" +
                   guids.back() + "', '" + name + " " + std::to_string(i) + "', " + std::to_string(3.5 + i) +
                   ", " + std::to_string(i % 4) + ", x'0102" + (i % 2 ? "ff00" : "") + "');";
        }
        execSql(path, sql + "COMMIT;");
        return guids;
    }
    void Rename(const std::string& guid, const std::string& name)
    {
        execSql(path, "UPDATE Buildings SET Name = '" + name + "' WHERE GUID = '" + guid + "'");
    }
    void Remove(const std::string& guid)
    {
        execSql(path, "DELETE FROM Buildings WHERE GUID = '" + guid + "'");
    }
    std::map<std::string, std::string> Buildings() const { return rowsByGuid(path, "Buildings"); }

    // A copy of the model at url the way a download makes it: clone into the files folder,
    // rebuild the database from the clone, open it.
    bool CloneFrom(const QString& url)
    {
        const QString files = kvo::toQ(path).chopped(QStringLiteral(".sqlite").size()) + ".files";
        kvo::GitRepo clone(kvo::fromQ(files), false);
        if (clone.Clone(kvo::fromQ(url).c_str(), nullptr) != 0) {
            ADD_FAILURE() << clone.LastError().toStdString();
            return false;
        }
        return kvo::DeserializeDatabase(path, kvo::fromQ(files + "/exploded")) && Open();
    }

    std::wstring path;
    kvo::Database db;
};

} // namespace ymrtest
