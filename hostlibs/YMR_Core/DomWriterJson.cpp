/*
 * Turns a Dom tree into JSON text in one recursive walk: value() chooses the form by node type,
 * and container() calls back into it for each child, one level deeper. The stream entry point does
 * the work, the string one collects its output, and the file one converts that string to UTF-8 and
 * replaces the target only once all bytes are written.
 */
#include "YMR_Core/DomWriterJson.h"

#include "YMR_Core/JsonQuote.h"
#include "YMR_Core/StringUtils.h"

#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <sstream>

namespace kvo {

namespace {

// Holds references to the stream and both layout texts, so it must not outlive them; ToStream uses
// it as a temporary within one statement.
class Writer
{
public:
    Writer(std::wostream& out, const std::wstring& indent, const std::wstring& lineEnd)
        : m_out(out), m_indent(indent), m_lineEnd(lineEnd), m_pretty(!indent.empty() || !lineEnd.empty())
    {
    }

    void value(const Dom& d, int level)
    {
        switch (d.type()) {
        case Dom::Null:
            m_out << L"null";
            break;
        case Dom::Bool:
            m_out << (d.asBool() ? L"true" : L"false");
            break;
        case Dom::Integer:
            integer(d.asInt());
            break;
        case Dom::Double:
            number(d.asDouble());
            break;
        case Dom::String:
            text(d.asString());
            break;
        case Dom::Array:
            container(d, level, L'[', L']', false);
            break;
        case Dom::Object:
            container(d, level, L'{', L'}', true);
            break;
        }
    }

private:
    // Through to_chars: the stream's locale might group digits.
    void integer(int64_t v)
    {
        // The longest int64_t, -9223372036854775808, takes 20 characters. to_chars adds no
        // terminating null, hence the string built up to r.ptr.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_out << std::string(buf, r.ptr).c_str();
    }

    void number(double v)
    {
        if (!std::isfinite(v)) {
            m_out << L"null";
            return;
        }
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        const std::string s(buf, r.ptr);
        m_out << s.c_str();
        // A whole value can come out as bare digits: 3.0 gives "3" and is completed to "3.0",
        // while "1e+30" has its exponent and stays.
        if (s.find_first_of(".e") == std::string::npos) {
            m_out << L".0";
        }
    }

    void text(const std::wstring& s) { m_out << JsonQuote(s); }

    void newLine(int level)
    {
        m_out << m_lineEnd;
        for (int i = 0; i < level; ++i) {
            m_out << m_indent;
        }
    }

    void container(const Dom& d, int level, wchar_t open, wchar_t close, bool object)
    {
        m_out << open;
        // Empty containers stay on one line as [] or {}, even in the indented layout.
        if (d.size() == 0) {
            m_out << close;
            return;
        }
        for (size_t i = 0; i < d.size(); ++i) {
            if (i > 0) {
                m_out << L',';
            }
            if (m_pretty) {
                newLine(level + 1);
            }
            if (object) {
                text(d.keyAt(i));
                m_out << (m_pretty ? L": " : L":");
            }
            value(d[i], level + 1);
        }
        if (m_pretty) {
            newLine(level);
        }
        m_out << close;
    }

    std::wostream& m_out;
    const std::wstring& m_indent;
    const std::wstring& m_lineEnd;
    bool m_pretty;
};

} // namespace

void DomWriterJson::ToStream(const Dom& dom, std::wostream& out, const std::wstring& indent,
                             const std::wstring& lineEnd)
{
    Writer(out, indent, lineEnd).value(dom, 0);
}

std::wstring DomWriterJson::ToString(const Dom& dom, const std::wstring& indent, const std::wstring& lineEnd)
{
    std::wostringstream out;
    ToStream(dom, out, indent, lineEnd);
    return out.str();
}

bool DomWriterJson::ToFilename(const Dom& dom, const std::wstring& path, const std::wstring& indent,
                               const std::wstring& lineEnd)
{
    // QSaveFile writes to a temporary file and renames it in commit(); returning without commit,
    // as after a short write, keeps an earlier file at path.
    QSaveFile file(toQ(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const std::string utf8 = W2U(ToString(dom, indent, lineEnd));
    return file.write(utf8.data(), static_cast<qint64>(utf8.size())) == static_cast<qint64>(utf8.size()) &&
           file.commit();
}

} // namespace kvo
