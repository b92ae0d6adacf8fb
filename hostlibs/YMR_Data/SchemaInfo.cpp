/*
 * Stores display names by class and length marks by class and column, all matched by exact,
 * case-sensitive name. Marking a column twice changes nothing.
 */
#include "YMR_Data/SchemaInfo.h"

namespace kvo {

bool SchemaInfo::isUnitOfLength(const std::wstring& className, const std::wstring& column) const
{
    return m_lengths.count({className, column}) > 0;
}

std::wstring SchemaInfo::displayName(const std::wstring& className) const
{
    // An empty stored name counts as none, so the class name is returned.
    auto it = m_names.find(className);
    return it != m_names.end() && !it->second.empty() ? it->second : className;
}

void SchemaInfo::setDisplayName(const std::wstring& className, const std::wstring& name)
{
    m_names[className] = name;
}

void SchemaInfo::setUnitOfLength(const std::wstring& className, const std::wstring& column)
{
    m_lengths.insert({className, column});
}

void SchemaInfo::clear()
{
    m_names.clear();
    m_lengths.clear();
}

} // namespace kvo
