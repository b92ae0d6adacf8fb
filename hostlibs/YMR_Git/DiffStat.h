#pragma once
// What a merge or a branch switch changed in a model database: per table, the keys (GUIDs) of the
// rows that were added, changed and removed, the tables whose layout changed, and the other files
// of the repository that changed. Filled by the repository; read by whoever refreshes a view of the
// model. A plain value: copy it freely; not shared between threads.

#include <map>
#include <string>
#include <vector>

namespace kvo {

enum class RowChange
{
    Added,
    Changed,
    Removed
};

class DiffStat
{
public:
    struct TableChanges
    {
        std::vector<std::wstring> added;
        std::vector<std::wstring> changed;
        std::vector<std::wstring> removed;
    };

    void AddRow(const std::wstring& table, const std::wstring& key, RowChange change);
    void AddLayoutChange(const std::wstring& table);
    void AddFile(const std::wstring& path);
    void Clear();

    // True when nothing was recorded.
    bool IsEmpty() const;
    // Rows of that kind of change over all tables.
    size_t RowCount(RowChange change) const;
    const std::map<std::wstring, TableChanges>& Tables() const { return m_tables; }
    const std::vector<std::wstring>& LayoutChanges() const { return m_layouts; }
    // Paths (relative to the repository) of changed files that are not rows of the database.
    const std::vector<std::wstring>& Files() const { return m_files; }

private:
    std::map<std::wstring, TableChanges> m_tables;
    std::vector<std::wstring> m_layouts;
    std::vector<std::wstring> m_files;
};

} // namespace kvo
