#pragma once

#include <cwctype>
#include <string>

namespace fdo {

// True when two names are equal ignoring case, as SQL compares identifiers.
inline bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace fdo
