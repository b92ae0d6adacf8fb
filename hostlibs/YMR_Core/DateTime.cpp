/*
 * Wraps QDateTime, with an invalid value standing for the empty date-time.
 */
#include "YMR_Core/DateTime.h"

#include "YMR_Core/StringUtils.h"

namespace kvo {

DateTime::DateTime(const std::wstring& text)
{
    QString t = toQ(text).trimmed();
    // Index 10 follows the ten characters of "yyyy-MM-dd", so only the separator is replaced.
    if (t.size() > 10 && t[10] == QLatin1Char(' ')) {
        t[10] = QLatin1Char('T');
    }
    m_value = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!m_value.isValid()) {
        m_value = QDateTime::fromString(t, Qt::ISODate);
    }
}

DateTime::DateTime(const QDateTime& value) : m_value(value) {}

DateTime DateTime::Now()
{
    return DateTime(QDateTime::currentDateTime());
}

std::wstring DateTime::ToString() const
{
    if (IsEmpty()) {
        return {};
    }
    // Milliseconds are written only when they are not zero.
    const bool ms = m_value.time().msec() != 0;
    return fromQ(m_value.toString(ms ? Qt::ISODateWithMs : Qt::ISODate));
}

} // namespace kvo
