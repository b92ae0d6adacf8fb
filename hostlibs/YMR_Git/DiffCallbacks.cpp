/*
 * Turns a diff that arrives file by file into one run of rows per table. Both path calls go
 * through fileChanged, which opens a table when a row file names a new one; ContentRow passes
 * lines on only while the current file is a row, and EndDiff closes the last table.
 */
#include "YMR_Git/DiffCallbacks.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ExplodedLayout.h"

namespace kvo {

IDiffReadCallback::~IDiffReadCallback() = default;
IDbDiffReadCallback::~IDbDiffReadCallback() = default;
IDiffFeatureCallback::~IDiffFeatureCallback() = default;

void IDbDiffReadCallback::StartDiff()
{
    m_table.clear();
    m_inTable = false;
    m_rowFile = false;
}

void IDbDiffReadCallback::closeTable()
{
    if (m_inTable) {
        EndRows();
        EndTable();
    }
    m_inTable = false;
}

void IDbDiffReadCallback::fileChanged(const wchar_t* path)
{
    if (!path) {
        return;
    }
    std::string table;
    const ExplodedLayout::Kind kind = ExplodedLayout::Classify(toQ(path), &table);
    m_rowFile = kind == ExplodedLayout::Kind::Row;
    if (!m_rowFile) {
        // The table stays open, so a file of another kind between two rows does not split their
        // run.
        return;
    }
    const std::wstring name = U2W(table);
    if (!m_inTable || name != m_table) {
        closeTable();
        m_table = name;
        m_inTable = true;
        BeginTable(m_table.c_str());
    }
}

void IDbDiffReadCallback::FileFrom(const wchar_t* path)
{
    fileChanged(path);
}

void IDbDiffReadCallback::FileTo(const wchar_t* path)
{
    fileChanged(path);
}

void IDbDiffReadCallback::ContentRow(const char* line)
{
    if (m_rowFile && line && (line[0] == '+' || line[0] == '-')) {
        TableRow(line);
    }
}

void IDbDiffReadCallback::EndDiff()
{
    closeTable();
}

} // namespace kvo
