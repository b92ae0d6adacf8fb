/*
 * Converts text between wide strings, UTF-8 and the local 8-bit encoding, and supplies helpers for
 * comparing, replacing, splitting, GUIDs, matrices and unique names. W2U works through AppendUtf8,
 * and both U2W overloads share one decoder. Mat4d2String writes the sixteen values in the order in
 * which String2Mat4d reads them. The functions keep no state between calls; results come back by
 * value or through a reference argument.
 */
#include "YMR_Core/StringUtils.h"

#include <QUuid>

#include <charconv>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <set>

namespace kvo {

// Direct UTF-8 <-> UTF-32 conversions: the database layer converts every text column, so these
// avoid the detour through a UTF-16 QString. Malformed input becomes U+FFFD, one per bad byte.
std::string W2U(const std::wstring& text)
{
    std::string out;
    AppendUtf8(out, text.data(), text.size());
    return out;
}

void AppendUtf8(std::string& out, const wchar_t* text, size_t size)
{
    // Most texts are ASCII: a run of it is copied in the same pass that finds its end.
    const size_t start = out.size();
    // Grows by one byte per character, which is exact for ASCII; the loop then writes straight
    // into the string.
    out.resize(start + size);
    char* to = &out[start];
    size_t ascii = 0;
    for (; ascii < size; ++ascii) {
        const auto c = static_cast<uint32_t>(text[ascii]);
        if (c >= 0x80) {
            break;
        }
        to[ascii] = static_cast<char>(c);
    }
    if (ascii == size) {
        return;
    }
    // Cuts off the part not written: with two ASCII characters before an accented one, two bytes
    // stay and the slower loop goes on from the third character.
    out.resize(start + ascii);
    out.reserve(out.size() + (size - ascii));
    for (size_t i = ascii; i < size; ++i) {
        auto c = static_cast<uint32_t>(text[i]);
        // Surrogates and values past U+10FFFF have no UTF-8 form.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29
            // into the second.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC, four bits in the lead byte and six in each of the other
            // two.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

std::wstring U2W(const char* utf8, size_t size)
{
    std::wstring out;
    // Each character uses up at least one byte, so this is enough for the whole result.
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++p;
            continue;
        }
        int length = 0;
        uint32_t c = 0;
        // The smallest code point that needs this length. E0 80 AF decodes to 0x2F, below 0x800,
        // and is refused as overlong.
        uint32_t min = 0;
        // C0 and C1 could only start overlong forms. They, stray continuation bytes and F5 to FF
        // leave length at 0, which counts as malformed.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, c = b & 0x07, min = 0x10000;
        }
        // The length is compared with the bytes left before any continuation byte is read.
        bool ok = length > 0 && end - p >= length;
        for (int i = 1; ok && i < length; ++i) {
            ok = (p[i] & 0xC0) == 0x80;
            c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are malformed too.
        if (!ok || c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            out += static_cast<wchar_t>(0xFFFD);
            // Moves on by one byte only, so a good character after a broken sequence survives: E2
            // 41 gives U+FFFD and then "A".
            ++p;
            continue;
        }
        out += static_cast<wchar_t>(c);
        p += length;
    }
    return out;
}

std::wstring U2W(const std::string& utf8)
{
    return U2W(utf8.data(), utf8.size());
}

std::wstring A2W_SLOW(const char* text)
{
    if (!text) {
        return {};
    }
    return QString::fromLocal8Bit(text).toStdWString();
}

// Compares one character with one character, so spellings of different length, such as a sharp s
// and "ss", do not match.
static bool equalChars(wchar_t a, wchar_t b, bool caseSensitive)
{
    return caseSensitive ? a == b : std::towlower(a) == std::towlower(b);
}

bool StringUtils::EndsWith(const std::wstring& text, const std::wstring& suffix, bool caseSensitive)
{
    // Keeps the offset below from wrapping around. An empty suffix matches every text.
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

std::wstring StringUtils::Replace(const std::wstring& text, const std::wstring& what,
                                  const std::wstring& with)
{
    // An empty pattern is found at every position without moving start forward, so the loop would
    // not end.
    if (what.empty()) {
        return text;
    }
    std::wstring result;
    size_t start = 0;
    for (size_t pos = text.find(what); pos != std::wstring::npos; pos = text.find(what, start)) {
        result.append(text, start, pos - start);
        result += with;
        // The search goes on in the original text behind the match, so inserted text is not
        // searched: replacing "a" with "aa" doubles each "a" once.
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
    // 38 is the 36 characters of a GUID plus its two braces; a single brace fails the length check
    // below.
    if (t.size() == 38 && t.front() == L'{' && t.back() == L'}') {
        t = t.substr(1, 36);
    }
    if (t.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        // The dashes of the 8-4-4-4-12 grouping.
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

std::wstring StringUtils::ToUpper(const std::wstring& text)
{
    std::wstring result = text;
    for (auto& c : result) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return result;
}

// Strips spaces, TABs, CRs and LFs only; other Unicode spaces stay.
std::wstring StringUtils::Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool StringUtils::String2Mat4d(const std::wstring& text, wchar_t columnSep, wchar_t rowSep, ymr::Mat4d& out)
{
    // Filled first and copied to out at the end, so a failure leaves out as it was.
    ymr::Mat4d m;
    const wchar_t* p = text.c_str();
    for (int i = 0; i < 16; ++i) {
        wchar_t* end = nullptr;
        const double v = std::wcstod(p, &end);
        // end equals p when no number starts here. Infinity, NaN and numbers too large for a
        // double are refused as well.
        if (end == p || !std::isfinite(v)) {
            return false;
        }
        m.m[static_cast<size_t>(i)] = v;
        p = end;
        const wchar_t sep = (i % 4 == 3) ? rowSep : columnSep;
        // Passes over blanks before the separator but stops at the separator even when that is
        // itself a blank. Blanks after it are skipped by wcstod.
        while (*p != sep && std::iswspace(*p)) {
            ++p;
        }
        if (i == 15) {
            break;
        }
        if (*p != sep) {
            return false;
        }
        ++p;
    }
    // Only blanks may follow the last value; a closing row separator is refused.
    if (*p != 0) {
        return false;
    }
    out = m;
    return true;
}

std::wstring StringUtils::Mat4d2String(const ymr::Mat4d& m, wchar_t columnSep, wchar_t rowSep)
{
    std::wstring text;
    for (int i = 0; i < 16; ++i) {
        if (i > 0) {
            text += (i % 4 == 0) ? rowSep : columnSep;
        }
        // Whole numbers as such, others in the shortest "%.Ng" form that reads back to the same
        // double. to_chars writes what printf writes in the C locale, at a fraction of its cost
        // (each imported model's placement is written so).
        const double v = m.m[static_cast<size_t>(i)];
        char digitsText[40];
        char* end = digitsText;
        // Whole numbers below 1e15 are written without an exponent, and negative zero becomes "0".
        // Infinity passes the trunc test but not the size test; NaN fails the first.
        if (v == std::trunc(v) && std::abs(v) < 1e15) {
            end = std::to_chars(digitsText, digitsText + sizeof digitsText, v == 0 ? 0.0 : v,
                                std::chars_format::fixed, 0)
                      .ptr;
        } else if (!std::isfinite(v)) {
            // Gives "inf" or "nan" forms, which String2Mat4d does not accept.
            wchar_t buffer[40];
            std::swprintf(buffer, 40, L"%.17g", v);
            text += buffer;
            continue;
        } else {
            // No precision below the shortest round-trip form's digits reads back.
            char shortest[40];
            const char* stop =
                std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific).ptr;
            int digits = 0;
            for (const char* c = shortest; c < stop && *c != 'e'; ++c) {
                digits += (*c >= '0' && *c <= '9') ? 1 : 0;
            }
            // Starts at the digit count of the shortest form: 0.1 has one digit and is done in the
            // first round. A digit is added while the text reads back to another double; 17 digits
            // suffice for any double.
            for (;; ++digits) {
                end = std::to_chars(digitsText, digitsText + sizeof digitsText, v, std::chars_format::general,
                                    digits)
                          .ptr;
                double back = 0;
                std::from_chars(digitsText, end, back);
                if (digits >= 17 || back == v) {
                    break;
                }
            }
        }
        text.append(digitsText, end);
    }
    return text;
}

std::wstring StringUtils::Color2String(const ymr::Color& color)
{
    return std::to_wstring(color.r) + L"," + std::to_wstring(color.g) + L"," + std::to_wstring(color.b) +
           L"," + std::to_wstring(color.a);
}

// An empty text gives no parts, but empty parts inside a text are kept: "a;" split at ";" gives
// "a" and an empty text.
std::vector<std::wstring> StringUtils::Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    if (text.empty()) {
        return parts;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Goes over the input once, so the ampersands it writes are not encoded again. Both kinds of quote
// are replaced, which lets the result stand in an attribute quoted either way.
std::wstring StringUtils::xmlEncode(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        case L'\'':
            out += L"&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// False means that name was taken and now holds a free one; the caller has to add it to names
// itself. With "Wall" and "Wall (2)" taken, "Wall" becomes "Wall (3)". A number already in the
// name is not counted up: "Wall (2)" becomes "Wall (2) (2)". Case matters in the comparison.
bool StringUtils::IsNameUnique(const std::vector<std::wstring>& names, std::wstring& name)
{
    const std::set<std::wstring> taken(names.begin(), names.end());
    if (!taken.count(name)) {
        return true;
    }
    const std::wstring base = name;
    for (size_t n = 2;; ++n) {
        name = base + L" (" + std::to_wstring(n) + L")";
        if (!taken.count(name)) {
            return false;
        }
    }
}

} // namespace kvo
