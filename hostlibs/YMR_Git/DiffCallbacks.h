#pragma once
// Receivers of a diff between two versions of a repository (GitRepo::DiffBranches).
//
// IDiffReadCallback gets the diff file by file: StartDiff, then per changed file FileFrom (its
// path in the first version, null for a new file) and FileTo (its path in the second version,
// null for a removed file), then its changed lines through ContentRow ("-" and the line of the
// first version, "+" and the line of the second; only for files of the serialised database),
// and EndDiff at the end. The conflict calls mark the parts of a conflict report; DiffBranches
// makes none, so their default does nothing.
//
// IDbDiffReadCallback turns that into the rows of the serialised database: BeginTable with the
// table's name before its first row, TableRow with each changed row line ("-" or "+" followed by
// the row's canonical line, RowLine), EndRows and EndTable after the table's last row. A changed
// row comes as its "-" line and then its "+" line. Tables come in name order, each once.
//
// Callbacks run on the thread that called DiffBranches and must not call into the repository.

#include "FdoBridge/Row.h"

namespace kvo {

class IDiffReadCallback
{
public:
    virtual ~IDiffReadCallback();
    virtual void StartDiff() = 0;
    virtual void FileFrom(const wchar_t* path) = 0;
    virtual void FileTo(const wchar_t* path) = 0;
    virtual void ContentRow(const char* line) = 0;
    virtual void EndDiff() = 0;
    virtual void BeginConflictMine() {}
    virtual void BeginConflictBase() {}
    virtual void BeginConflictTheir() {}
    virtual void EndConflict() {}
};

class IDbDiffReadCallback : public IDiffReadCallback
{
public:
    ~IDbDiffReadCallback() override;
    void StartDiff() override;
    void FileFrom(const wchar_t* path) override;
    void FileTo(const wchar_t* path) override;
    void ContentRow(const char* line) override;
    void EndDiff() override;

    virtual void BeginTable(const wchar_t* tableName) = 0;
    virtual void EndTable() = 0;
    virtual void TableRow(const char* line) = 0;
    virtual void EndRows() = 0;

private:
    void fileChanged(const wchar_t* path);
    void closeTable();

    std::wstring m_table;
    bool m_inTable = false;
    // The file whose lines come next is a row of m_table.
    bool m_rowFile = false;
};

// A changed row as a JSON feature reader hands it on.
enum class FeatureChange
{
    Added,
    Removed
};

class IDiffFeatureCallback
{
public:
    virtual ~IDiffFeatureCallback();
    // row is valid during the call only.
    virtual void FeatureRead(FeatureChange change, fdo::Row& row) = 0;
};

} // namespace kvo
