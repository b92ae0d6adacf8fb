#pragma once
// Small conversions shared by the git library's sources: wide texts from the platform API to
// QString, and the "set the error text and answer false" idiom of its parsers.

#include <QString>
#include <string>

namespace kvo {
namespace gittext {

// A null text becomes an empty QString.
inline QString FromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// Stores `why` in `error` when the caller asked for it; always false.
inline bool Fail(std::string* error, const std::string& why)
{
    if (error) {
        *error = why;
    }
    return false;
}

} // namespace gittext
} // namespace kvo
