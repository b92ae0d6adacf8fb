#pragma once
// What a request carries: either a text (JSON bodies), or form fields in the order added, or an
// already-encoded query. The body it makes is UTF-8:
//   text    the text exactly as given
//   fields  "name=value" joined by "&", values percent-encoded (letters, digits and "-._~" kept,
//           every other byte "%" and two upper-case hex digits), names as given
//   query   the query with its percent escapes decoded once
// with one leading "?" removed. Setting one kind replaces what another kind held.

#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT RequestData
{
public:
    void SetText(const QString& text);
    // Appends a field; an empty name adds nothing.
    void AddField(const QString& name, const QString& value);
    // Removes every field of the name, then appends it.
    void SetField(const QString& name, const QString& value);
    // Replaces everything by the encoded query; an empty one changes nothing.
    void SetQuery(const QByteArray& query);
    void Clear();

    bool IsEmpty() const;
    QByteArray ToBody() const;

private:
    enum class Kind
    {
        Empty,
        Text,
        Fields,
        Query
    };
    Kind m_kind = Kind::Empty;
    QString m_text;
    QList<QPair<QString, QByteArray>> m_fields;
    QByteArray m_query;
};

} // namespace kvo
