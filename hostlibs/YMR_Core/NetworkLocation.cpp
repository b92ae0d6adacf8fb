/*
 * Tells whether a location may reach a server, and masks, reads or replaces the user information
 * of URLs in a text. IsRemote combines several tests on the trimmed location. The other methods
 * rest on findUserInfo, which yields the range between "://" and "@": masking repeats it over the
 * whole text, while UserInfo and ReplaceUserInfo look at the first URL only. UserInfo decodes what
 * it returns and ReplaceUserInfo encodes what it is given, so callers deal in plain text.
 */
#include "YMR_Core/NetworkLocation.h"

#include "YMR_Core/StringUtils.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cwctype>

namespace kvo {

namespace {

// GDAL's virtual file systems that read local data only; every other one may reach a server.
const wchar_t* const kLocalFileSystems[] = {L"vsimem",    L"vsizip",     L"vsigzip",
                                            L"vsitar",    L"vsisubfile", L"vsisparse",
                                            L"vsistdin",  L"vsistdout",  L"vsistdout_redirect",
                                            L"vsicrypt",  L"vsi7z",      L"vsirar",
                                            L"vsicached", L"vsiarchive"};

// Tests every "/vsi" name in the text, because they can be chained: in "/vsizip//vsicurl/" the
// first is local, the second is not in the list and so counts as remote. The text must already be
// in lower case, as names are compared exactly.
bool namesRemoteFileSystem(const std::wstring& lower)
{
    for (size_t at = lower.find(L"/vsi"); at != std::wstring::npos; at = lower.find(L"/vsi", at + 1)) {
        size_t end = at + 1;
        while (end < lower.size() && (std::iswalnum(lower[end]) || lower[end] == L'_')) {
            ++end;
        }
        const std::wstring name = lower.substr(at + 1, end - at - 1);
        bool local = false;
        for (const wchar_t* known : kLocalFileSystems) {
            local = local || name == known;
        }
        if (!local) {
            return true;
        }
    }
    return false;
}

// "PG:...", "MySQL:...": a driver's connection text, not a file ("C:" is a drive letter).
bool namesServerConnection(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (std::iswalnum(text[i]) || text[i] == L'_')) {
        ++i;
    }
    return i >= 2 && i < text.size() && text[i] == L':';
}

template <typename S> bool isAuthorityEnd(typename S::value_type c)
{
    // Besides the characters that end an authority in a URL, blanks, quotes and the like end one
    // that stands inside a longer message.
    return c == '/' || c == '?' || c == '#' || c == '\\' || c == ' ' || c == '\t' || c == '"' || c == '\'' ||
           c == ';' || c == '\n' || c == '\r' || c == '<' || c == '>';
}

// [begin, end) of the user information of the URL whose "://" is at or after from; npos when the
// text holds no further URL. begin == end when that URL has no user information.
template <typename S> size_t findUserInfo(const S& text, size_t from, size_t& begin, size_t& end)
{
    const S marker{':', '/', '/'};
    const size_t scheme = text.find(marker, from);
    if (scheme == S::npos) {
        return S::npos;
    }
    begin = scheme + 3;
    size_t stop = begin;
    while (stop < text.size() && !isAuthorityEnd<S>(text[stop])) {
        ++stop;
    }
    const size_t at = text.rfind('@', stop == 0 ? 0 : stop - 1);
    end = at != S::npos && at >= begin && at < stop ? at : begin;
    return stop;
}

template <typename S> S mask(const S& text)
{
    S out;
    size_t done = 0, from = 0, begin = 0, end = 0;
    // stop lies past the "://" just found, so each round moves forward.
    for (size_t stop; (stop = findUserInfo(text, from, begin, end)) != S::npos; from = stop) {
        if (end > begin) {
            out.append(text, done, begin - done);
            out.append(S{'*', '*', '*'});
            done = end;
        }
    }
    if (done == 0) {
        return text;
    }
    out.append(text, done, S::npos);
    return out;
}

std::wstring decoded(const std::wstring& part)
{
    return QUrl::fromPercentEncoding(QString::fromStdWString(part).toUtf8()).toStdWString();
}

// Percent-encoded for the user information; "*" stays readable (the password sentinel uses it).
std::wstring encoded(const wchar_t* part)
{
    // ":", "@" and "/" are not in the list and get encoded, so a new value cannot move the split
    // at the colon or the end of the authority.
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromWCharArray(part), "*!$&'()+,="))
        .toStdWString();
}

} // namespace

bool NetworkLocation::IsRemote(const std::wstring& location)
{
    const std::wstring text = StringUtils::Trim(location);
    if (text.empty()) {
        return false;
    }
    const std::wstring lower = StringUtils::ToLower(text);
    return lower.find(L"://") != std::wstring::npos || namesRemoteFileSystem(lower) ||
           namesServerConnection(text) || lower.rfind(L"//", 0) == 0 || lower.rfind(L"\\\\", 0) == 0;
}

std::wstring NetworkLocation::MaskCredentials(const std::wstring& text)
{
    return mask(text);
}

std::string NetworkLocation::MaskCredentials(const std::string& utf8Text)
{
    return mask(utf8Text);
}

bool NetworkLocation::UserInfo(const std::wstring& text, std::wstring& user, bool& hasPassword,
                               std::wstring& password)
{
    user.clear();
    password.clear();
    hasPassword = false;
    size_t begin = 0, end = 0;
    if (findUserInfo(text, 0, begin, end) == std::wstring::npos || end == begin) {
        return false;
    }
    const std::wstring info = text.substr(begin, end - begin);
    const size_t colon = info.find(L':');
    // Split before decoding, so that an encoded colon is no separator: "a%3Ab:c" gives user "a:b"
    // and password "c". Without a colon the whole text is the user.
    user = decoded(info.substr(0, colon));
    if (colon != std::wstring::npos) {
        hasPassword = true;
        password = decoded(info.substr(colon + 1));
    }
    return true;
}

std::wstring NetworkLocation::ReplaceUserInfo(const std::wstring& text, const wchar_t* user,
                                              const wchar_t* password)
{
    size_t begin = 0, end = 0;
    if (findUserInfo(text, 0, begin, end) == std::wstring::npos || end == begin) {
        return text;
    }
    const std::wstring info = text.substr(begin, end - begin);
    const size_t colon = info.find(L':');
    // Both parts stay encoded here, so one whose argument is null goes back as it was.
    std::wstring u = info.substr(0, colon);
    std::wstring p = colon == std::wstring::npos ? std::wstring() : info.substr(colon + 1);
    bool withPassword = colon != std::wstring::npos;
    if (user) {
        u = encoded(user);
    }
    if (password) {
        p = encoded(password);
        // An empty password drops the colon too: "u:p" becomes "u".
        withPassword = *password != 0;
    }
    std::wstring replaced = u.empty() && !withPassword ? std::wstring() : u + (withPassword ? L":" + p : L"");
    // Without any user information left the "@" goes too.
    return text.substr(0, begin) + replaced + (replaced.empty() ? L"" : L"@") + text.substr(end + 1);
}

} // namespace kvo
