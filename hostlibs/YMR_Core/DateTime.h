#pragma once
// A date and time of the host, or the empty date-time. Text form: ISO 8601
// "yyyy-MM-ddTHH:mm:ss[.zzz]" with an optional "Z" or offset; parsing also takes a blank
// in place of the "T". Times are kept as given (no time-zone conversion).

#include <QDateTime>

#include <string>

namespace kvo {

class DateTime
{
public:
    DateTime() = default;                        // the empty date-time
    explicit DateTime(const std::wstring& text); // empty when the text does not parse
    explicit DateTime(const QDateTime& value);

    static DateTime Now();

    bool IsEmpty() const { return !m_value.isValid(); }
    // "" for the empty date-time, else "yyyy-MM-ddTHH:mm:ss" (".zzz" when milliseconds are set).
    std::wstring ToString() const;
    const QDateTime& ToQDateTime() const { return m_value; }

    bool operator==(const DateTime& other) const { return m_value == other.m_value; }
    bool operator!=(const DateTime& other) const { return !(*this == other); }
    bool operator<(const DateTime& other) const { return m_value < other.m_value; }

private:
    QDateTime m_value;
};

} // namespace kvo
