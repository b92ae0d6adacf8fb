#pragma once
// What the model database knows about its classes beyond their columns: a display name per
// class and which columns hold lengths (converted with the model's length unit). Read from the
// database's "SchemaInfo" table when it opens.

#include <map>
#include <set>
#include <string>
#include <utility>

namespace kvo {

class SchemaInfo
{
public:
    // True when the column of the class holds a length.
    bool isUnitOfLength(const std::wstring& className, const std::wstring& column) const;
    // The class's name for display; the class name itself when none was given.
    std::wstring displayName(const std::wstring& className) const;

    void setDisplayName(const std::wstring& className, const std::wstring& name);
    void setUnitOfLength(const std::wstring& className, const std::wstring& column);
    void clear();

    const std::map<std::wstring, std::wstring>& displayNames() const { return m_names; }
    const std::set<std::pair<std::wstring, std::wstring>>& lengthColumns() const { return m_lengths; }

private:
    std::map<std::wstring, std::wstring> m_names;
    std::set<std::pair<std::wstring, std::wstring>> m_lengths;
};

} // namespace kvo
