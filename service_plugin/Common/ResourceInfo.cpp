/*
 * Fills the creation and modification fields that derived records share, from constructor
 * arguments or from a parsed JSON object.
 */
#include "service_plugin/Common/ResourceInfo.h"

namespace kvo {

ResourceInfo::ResourceInfo(const QDateTime& creationDate, const QDateTime& modificationDate,
                           const QString& modificationUser)
    : m_creationDate(creationDate), m_modificationDate(modificationDate), m_modificationUser(modificationUser)
{
}

QDateTime ResourceInfo::ToUtcDateTime(const QVariant& value)
{
    QDateTime result = value.toDateTime();
    // Relabels the value instead of converting it: a text read as 10:00 becomes 10:00 UTC whatever
    // the local zone. toUTC() would shift the hour.
    result.setTimeSpec(Qt::UTC);
    return result;
}

void ResourceInfo::FromDict(const QMap<QString, QVariant>& dict)
{
    SetCreationDate(ToUtcDateTime(dict.value(QStringLiteral("CreationDate"))));
    SetModificationDate(ToUtcDateTime(dict.value(QStringLiteral("ModificationDate"))));
    SetModificationUser(dict.value(QStringLiteral("ModificationUser")).toString());
}

} // namespace kvo
