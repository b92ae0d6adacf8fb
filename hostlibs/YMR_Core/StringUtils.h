#pragma once
// String conversions and utilities of the host. Wide strings are UTF-32 on Linux; narrow
// strings are UTF-8 unless a function says otherwise.

#include "YMR_Core/Color.h"
#include "YMR_Core/Mat.h"

#include <QString>

#include <string>
#include <vector>

namespace kvo {

// UTF-8 <-> wide (UTF-32). Malformed input (bad bytes, surrogates, overlong forms) becomes
// U+FFFD, one per bad byte.
std::string W2U(const std::wstring& text);
// The same, appended to out (whose room a caller can reuse).
void AppendUtf8(std::string& out, const wchar_t* text, size_t size);
std::wstring U2W(const std::string& utf8);
std::wstring U2W(const char* utf8, size_t size);
// Converts a narrow (local 8-bit) text to a wide one; Latin-1 bytes map one to one.
std::wstring A2W_SLOW(const char* text);

inline QString toQ(const std::wstring& text)
{
    return QString::fromStdWString(text);
}
inline std::wstring fromQ(const QString& text)
{
    return text.toStdWString();
}

class StringUtils
{
public:
    // True when text ends with suffix; caseSensitive false compares case-insensitively.
    static bool EndsWith(const std::wstring& text, const std::wstring& suffix, bool caseSensitive = true);
    static bool StartsWith(const std::wstring& text, const std::wstring& prefix, bool caseSensitive = true);
    // Every occurrence of what replaced by with (what empty: text unchanged).
    static std::wstring Replace(const std::wstring& text, const std::wstring& what, const std::wstring& with);
    // A new random GUID as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex, no braces).
    static std::wstring CreateGUID();
    // True for a GUID text: 32 hex digits in the 8-4-4-4-12 form, optionally in braces.
    static bool IsGUID(const std::wstring& text);
    // Case mapping of each character by the C library's wide-character tables.
    static std::wstring ToLower(const std::wstring& text);
    static std::wstring ToUpper(const std::wstring& text);
    // Without leading and trailing spaces, tabs and line ends.
    static std::wstring Trim(const std::wstring& text);

    // A 4x4 matrix as 16 numbers, row by row: columnSep between the numbers of a row, rowSep
    // between rows (the two may be equal). Parsing gives false, and leaves out as it was, for
    // anything but 16 finite numbers so separated (blanks around numbers are allowed).
    static bool String2Mat4d(const std::wstring& text, wchar_t columnSep, wchar_t rowSep, ymr::Mat4d& out);
    static std::wstring Mat4d2String(const ymr::Mat4d& m, wchar_t columnSep, wchar_t rowSep);
    // "r,g,b,a" in decimal.
    static std::wstring Color2String(const ymr::Color& color);
    // The parts of text between the separators, empty parts included; an empty text gives none.
    static std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator);
    // text with &, <, >, " and ' as XML character entities.
    static std::wstring xmlEncode(const std::wstring& text);
    // True when name is not among names (exact match). Otherwise name becomes the first of
    // "name (2)", "name (3)", ... that is not, and the answer is false.
    static bool IsNameUnique(const std::vector<std::wstring>& names, std::wstring& name);
};

} // namespace kvo
