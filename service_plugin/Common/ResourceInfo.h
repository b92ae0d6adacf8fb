#pragma once
// Base of the records that the service keeps: when a record was created and last changed, and
// by whom. Records are values held and destroyed as their own type (no virtual destructor).

#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

namespace kvo {

class YMR_SERVICE_EXPORT ResourceInfo
{
public:
    ResourceInfo() = default;
    ResourceInfo(const QDateTime& creationDate, const QDateTime& modificationDate,
                 const QString& modificationUser);
    ResourceInfo(const ResourceInfo& other) = default;
    ResourceInfo& operator=(const ResourceInfo& other) = default;

    virtual const QDateTime& GetCreationDate() const { return m_creationDate; }
    virtual void SetCreationDate(QDateTime value) { m_creationDate = value; }
    virtual const QDateTime& GetModificationDate() const { return m_modificationDate; }
    virtual void SetModificationDate(QDateTime value) { m_modificationDate = value; }
    virtual const QString& GetModificationUser() const { return m_modificationUser; }
    virtual void SetModificationUser(QString value) { m_modificationUser = value; }

    // Reads "CreationDate", "ModificationDate" (ISO 8601, clock time taken as UTC) and
    // "ModificationUser"; a missing key empties its field. Never fails.
    void FromDict(const QMap<QString, QVariant>& dict);

    // The variant's date-time conversion, marked as UTC while keeping the clock time.
    static QDateTime ToUtcDateTime(const QVariant& value);

protected:
    ~ResourceInfo() = default;

private:
    QDateTime m_creationDate;
    QDateTime m_modificationDate;
    QString m_modificationUser;
};

} // namespace kvo
