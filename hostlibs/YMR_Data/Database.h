#pragma once
// The model database: one SQLite file per model with a folder of files beside it
// ("<dir>/<name>.files/"). Its schema holds one table per class; the index of a table in the
// schema is the class's 16-bit id.
//
// A Database object owns one connection. Several objects may open one file at once.

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Data/ClassTable.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Git/DbVersions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fdo {
class Database;
class DatabaseDef;
} // namespace fdo

namespace kvo {

class SchemaInfo;

class Database
{
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a new model database at path (fails when anything exists there), with the
    // coordinate system cs (required) and the classes of the schema template file (empty: the
    // built-in template), and its files folder. On failure nothing is left behind. The
    // database stays open.
    bool Create(const std::wstring& path, const SRSCoordSysPtr& cs, const std::wstring& schemaTemplate);
    // Opens an existing model database. Fails for a missing file, a file that is not SQLite or
    // not a model database. flag, when not null, is set to true when the file was upgraded to
    // the current layout while opening, else false. Makes the files folder when missing.
    bool Open(const std::wstring& path, bool* flag);
    // Opens a second connection to source's open database, for reading on another thread: it
    // shares source's schema, coordinate system and schema info instead of loading them, and has
    // no undo log and no repository (FeatureRepo() is null); writes through it fail. Cheap next
    // to Open, and it takes no lock of the file. False, with a log line, when source is not open
    // or the file cannot be opened.
    bool OpenReader(const Database& source);
    void Close();
    bool IsOpen() const;
    // True when path is an existing file that is a model database (checked read-only, without
    // changing the file or making its files folder).
    static bool IsModelDatabase(const std::wstring& path);

    const std::wstring& Path() const;
    const std::wstring& FileName() const { return Path(); }
    // "<dir>/<name>.files/" for "<dir>/<name>.sqlite"; empty when not open.
    std::wstring FilesPath() const;
    // The files folder's part that no version control sees: FilesPath() + "Unversioned/".
    std::wstring UnverPath() const;
    // Absolute path of a model-relative resource path ("Resources/x/y.dds"); empty when the
    // path is absolute or leaves the files folder.
    std::wstring ResolveInternalResourcePath(const std::wstring& relative) const;

    // The model's coordinate system; null when PROJ reads none from the stored text. Made on the
    // first call from any thread (opening a model does not start PROJ) and shared with readers.
    SRSCoordSysPtr GetCoordinateSystem() const;
    const fdo::DatabaseDef& Schema() const;
    // Class id of a class name; negative when there is no such class.
    int16_t GetClassID(const std::wstring& className) const;
    ClassType GetClassType(int16_t classId) const;
    // Name of some class of the type, or null when there is none.
    const wchar_t* GetSomeClass(ClassType type) const;

    // The table of a class, held for one piece of work (see ClassTable); an empty handle when
    // the database is closed or there is no such class.
    ClassTable OpenClassTable(int16_t classId) const;
    // Makes sure that an index over one column of a class exists, so that lookups by that column
    // do not read the whole class. False when there is no such class or column or the index
    // cannot be made.
    bool EnsureIndex(int16_t classId, const std::wstring& column) const;

    // The connection of this database (owned by it; valid while it is open). It is not from
    // the pool: giving it to fdo::DbPool::ReleaseConnection does nothing. The row objects of
    // this library use it; the system's code reaches tables through OpenClassTable.
    fdo::Database* GetPooledConnection() const;
    // Display names of the classes and which columns hold lengths.
    const SchemaInfo& GetSchemaInfo() const;
    // The repository of the model (its files folder), which versions this database: undo steps,
    // commits, branches (proposals), remotes. Owned by this database; null when not open. The
    // repository is made on its first use.
    DbVersions* FeatureRepo() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

using DatabasePtr = std::shared_ptr<Database>;

} // namespace kvo
