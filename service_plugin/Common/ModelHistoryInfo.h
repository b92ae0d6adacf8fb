#pragma once
// One entry of an online model's change history: author, description and date. Shown in the
// history table as "Updated Date", "Author" and "Description". Read by JsonUtil.

#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT ModelHistoryInfo
{
public:
    ModelHistoryInfo(const QString& author = QString(), const QString& description = QString(),
                     const QDateTime& modificationDate = QDateTime());
    ModelHistoryInfo(const ModelHistoryInfo& other);
    ModelHistoryInfo& operator=(const ModelHistoryInfo& other);
    ~ModelHistoryInfo();

    virtual const QDateTime& GetModificationDate() const { return m_modificationDate; }
    virtual void SetModificationDate(QDateTime value) { m_modificationDate = value; }

    const QString& GetAuthor() const { return m_author; }
    const QString& GetDescription() const { return m_description; }
    void SetAuthor(const QString& value) { m_author = value; }
    void SetDescription(const QString& value) { m_description = value; }

private:
    QString m_author;
    QString m_description;
    QDateTime m_modificationDate;
};

} // namespace kvo
