#include "YMR_Core/StringUtils.h"

#include <QUuid>

#include <cwctype>

namespace kvo {

std::string W2U(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

std::wstring U2W(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

std::wstring A2W_SLOW(const char* text)
{
    if (!text) {
        return {};
    }
    return QString::fromLocal8Bit(text).toStdWString();
}

static bool equalChars(wchar_t a, wchar_t b, bool caseSensitive)
{
    return caseSensitive ? a == b : std::towlower(a) == std::towlower(b);
}

bool StringUtils::EndsWith(const std::wstring& text, const std::wstring& suffix, bool caseSensitive)
{
    if (suffix.size() > text.size()) {
        return false;
    }
    const size_t offset = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (!equalChars(text[offset + i], suffix[i], caseSensitive)) {
            return false;
        }
    }
    return true;
}

bool StringUtils::StartsWith(const std::wstring& text, const std::wstring& prefix, bool caseSensitive)
{
    if (prefix.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!equalChars(text[i], prefix[i], caseSensitive)) {
            return false;
        }
    }
    return true;
}

std::wstring StringUtils::Replace(const std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    if (what.empty()) {
        return text;
    }
    std::wstring result;
    size_t start = 0;
    for (size_t pos = text.find(what); pos != std::wstring::npos; pos = text.find(what, start)) {
        result.append(text, start, pos - start);
        result += with;
        start = pos + what.size();
    }
    result.append(text, start, std::wstring::npos);
    return result;
}

std::wstring StringUtils::CreateGUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdWString();
}

bool StringUtils::IsGUID(const std::wstring& text)
{
    std::wstring t = text;
    if (t.size() == 38 && t.front() == L'{' && t.back() == L'}') {
        t = t.substr(1, 36);
    }
    if (t.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != L'-' : !std::iswxdigit(t[i])) {
            return false;
        }
    }
    return true;
}

std::wstring StringUtils::ToLower(const std::wstring& text)
{
    std::wstring result = text;
    for (auto& c : result) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return result;
}

std::wstring StringUtils::Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace kvo
