#pragma once
// A connection string of the form "Key=Value;Key=Value". A value holding ';', '"' or white space
// (space, tab, line break) at either end is written in double quotes, an inner quote doubled
// ("a""b"). Keys compare ignoring case; the order of the items is kept.

#include <string>
#include <utility>
#include <vector>

namespace fdo {

class ConnectionString
{
public:
    ConnectionString() = default;
    // Parses text; items without "=" are kept as keys with an empty value.
    explicit ConnectionString(const std::wstring& text);

    bool Has(const std::wstring& key) const;
    // The value of the key; empty when missing.
    std::wstring Get(const std::wstring& key) const;
    // Replaces the value of the key (in place) or appends the item.
    void Set(const std::wstring& key, const std::wstring& value);
    void Remove(const std::wstring& key);
    const std::vector<std::pair<std::wstring, std::wstring>>& Items() const { return m_items; }

    std::wstring ToString() const;

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_items;
};

// "File=<file>" for the file-based providers; provider names the store's provider.
std::wstring MakeConnectionString(const std::wstring& provider, const std::wstring& file);

} // namespace fdo
