/*
 * Collects changes in lists and counts from them; nothing is merged, so a key recorded twice
 * counts twice.
 */
#include "YMR_Git/DiffStat.h"

namespace kvo {

void DiffStat::AddRow(const std::wstring& table, const std::wstring& key, RowChange change)
{
    // Makes the table's entry on its first row. Nothing else makes one, so m_tables stays empty
    // until a row is recorded, which IsEmpty relies on; a lookup elsewhere must not use this
    // operator.
    TableChanges& t = m_tables[table];
    switch (change) {
    case RowChange::Added:
        t.added.push_back(key);
        break;
    case RowChange::Changed:
        t.changed.push_back(key);
        break;
    case RowChange::Removed:
        t.removed.push_back(key);
        break;
    }
}

void DiffStat::AddLayoutChange(const std::wstring& table)
{
    m_layouts.push_back(table);
}

void DiffStat::AddFile(const std::wstring& path)
{
    m_files.push_back(path);
}

void DiffStat::Clear()
{
    m_tables.clear();
    m_layouts.clear();
    m_files.clear();
}

bool DiffStat::IsEmpty() const
{
    return m_tables.empty() && m_layouts.empty() && m_files.empty();
}

size_t DiffStat::RowCount(RowChange change) const
{
    size_t n = 0;
    for (const auto& [name, t] : m_tables) {
        n += change == RowChange::Added     ? t.added.size()
             : change == RowChange::Changed ? t.changed.size()
                                            : t.removed.size();
    }
    return n;
}

} // namespace kvo
