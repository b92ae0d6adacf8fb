/*
 * Holds the content of a request as one kind at a time and turns it into body bytes on demand. The
 * setters switch m_kind and drop what another kind held; ToBody reads only the member that m_kind
 * selects.
 */
#include "service_plugin/Operations/Http/RequestData.h"

#include <QUrl>

namespace kvo {

void RequestData::SetText(const QString& text)
{
    Clear();
    m_kind = Kind::Text;
    m_text = text;
}

void RequestData::AddField(const QString& name, const QString& value)
{
    if (name.isEmpty()) {
        return;
    }
    if (m_kind != Kind::Fields) {
        Clear();
        m_kind = Kind::Fields;
    }
    // Encoded on entry, so ToBody can join fields as they are: the value "a&b" is kept as "a%26b"
    // and cannot start another field.
    m_fields.append({name, QUrl::toPercentEncoding(value)});
}

void RequestData::SetField(const QString& name, const QString& value)
{
    if (m_kind == Kind::Fields) {
        // Runs backwards so that a removal does not shift the indexes still to be visited.
        for (int i = m_fields.size() - 1; i >= 0; --i) {
            if (m_fields.at(i).first == name) {
                m_fields.removeAt(i);
            }
        }
    }
    AddField(name, value);
}

void RequestData::SetQuery(const QByteArray& query)
{
    if (query.isEmpty()) {
        return;
    }
    Clear();
    m_kind = Kind::Query;
    m_query = query;
}

void RequestData::Clear()
{
    m_kind = Kind::Empty;
    m_text.clear();
    m_fields.clear();
    m_query.clear();
}

bool RequestData::IsEmpty() const
{
    // Judged by the finished body, so a text of just "?" counts as empty too.
    return ToBody().isEmpty();
}

QByteArray RequestData::ToBody() const
{
    QByteArray body;
    switch (m_kind) {
    case Kind::Empty:
        break;
    case Kind::Text:
        body = m_text.toUtf8();
        break;
    case Kind::Fields:
        for (const auto& field : m_fields) {
            if (!body.isEmpty()) {
                body += '&';
            }
            body += field.first.toUtf8() + '=' + field.second;
        }
        break;
    case Kind::Query:
        body = QByteArray::fromPercentEncoding(m_query);
        break;
    }
    if (body.startsWith('?')) {
        body.remove(0, 1);
    }
    return body;
}

} // namespace kvo
