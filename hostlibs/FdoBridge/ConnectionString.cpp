/*
 * Reads connection text into an ordered list of items and writes such a list back as text. The
 * parser keeps repeated keys as separate items: Get and Set act on the first match, Remove on all
 * of them. ToString quotes values by the rules the parser reads, so a value survives the round
 * trip.
 */
#include "FdoBridge/ConnectionString.h"

#include "FdoBridge/SameName.h"
#include "YMR_Core/StringUtils.h"

namespace fdo {

// Each pass reads one item and leaves i behind its ";". For example, File="a;b";X gives File with
// the value a;b, then X with an empty value.
ConnectionString::ConnectionString(const std::wstring& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        // Stopping at ";" too keeps a key without "=" from running into the next item, as in
        // "A;B=1".
        const size_t eq = text.find_first_of(L"=;", i);
        std::wstring key = kvo::StringUtils::Trim(text.substr(i, (eq == std::wstring::npos ? n : eq) - i));
        std::wstring value;
        i = eq == std::wstring::npos ? n : eq;
        if (i < n && text[i] == L'=') {
            ++i;
            while (i < n && text[i] == L' ') {
                ++i;
            }
            if (i < n && text[i] == L'"') {
                // Quoted: up to the lone closing quote; a doubled quote is one quote.
                for (++i; i < n; ++i) {
                    if (text[i] == L'"') {
                        if (i + 1 < n && text[i + 1] == L'"') {
                            value += L'"';
                            ++i;
                        } else {
                            ++i;
                            break;
                        }
                    } else {
                        value += text[i];
                    }
                }
                // Anything between the closing quote and the next ";" is dropped.
                i = text.find(L';', i);
                i = i == std::wstring::npos ? n : i;
            } else {
                const size_t end = text.find(L';', i);
                value = kvo::StringUtils::Trim(text.substr(i, (end == std::wstring::npos ? n : end) - i));
                i = end == std::wstring::npos ? n : end;
            }
        }
        if (i < n && text[i] == L';') {
            ++i;
        }
        // Empty items, as in ";;", and values without a key are left out.
        if (!key.empty()) {
            m_items.emplace_back(std::move(key), std::move(value));
        }
    }
}

bool ConnectionString::Has(const std::wstring& key) const
{
    for (const auto& item : m_items) {
        if (SameName(item.first, key)) {
            return true;
        }
    }
    return false;
}

std::wstring ConnectionString::Get(const std::wstring& key) const
{
    for (const auto& item : m_items) {
        if (SameName(item.first, key)) {
            return item.second;
        }
    }
    return {};
}

void ConnectionString::Set(const std::wstring& key, const std::wstring& value)
{
    for (auto& item : m_items) {
        if (SameName(item.first, key)) {
            item.second = value;
            return;
        }
    }
    m_items.emplace_back(key, value);
}

void ConnectionString::Remove(const std::wstring& key)
{
    for (auto it = m_items.begin(); it != m_items.end();) {
        // erase gives the iterator after the removed item, so the walk goes on and drops
        // duplicates that Get would otherwise find next.
        it = SameName(it->first, key) ? m_items.erase(it) : it + 1;
    }
}

std::wstring ConnectionString::ToString() const
{
    std::wstring text;
    for (const auto& item : m_items) {
        // Every item adds at least "=", so the text is empty only before the first one.
        if (!text.empty()) {
            text += L';';
        }
        text += item.first + L'=';
        const std::wstring& v = item.second;
        // Plain values are read trimmed, so any white space at either end needs the quotes.
        const bool quote = v.find_first_of(L";\"") != std::wstring::npos || v != kvo::StringUtils::Trim(v);
        if (quote) {
            text += L'"' + kvo::StringUtils::Replace(v, L"\"", L"\"\"") + L'"';
        } else {
            text += v;
        }
    }
    return text;
}

std::wstring MakeConnectionString(const std::wstring& provider, const std::wstring& file)
{
    ConnectionString cs;
    // Going through ToString quotes a path that holds ";", which would otherwise end the value
    // early.
    cs.Set(L"File", file);
    return cs.ToString();
}

} // namespace fdo
