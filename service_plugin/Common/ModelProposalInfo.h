#pragma once
// A proposal of an online model: a branch of its repository with the branch's commit id and the
// date of its last change. Its JSON list form is read and written by JsonUtil.

#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT ModelProposalInfo
{
public:
    ModelProposalInfo(const QString& proposalName = QString(), const QString& sha1 = QString(),
                      const QDateTime& modificationDate = QDateTime());
    ModelProposalInfo(const ModelProposalInfo& other);
    ModelProposalInfo& operator=(const ModelProposalInfo& other);
    ~ModelProposalInfo();

    virtual const QDateTime& GetModificationDate() const { return m_modificationDate; }
    virtual void SetModificationDate(QDateTime value) { m_modificationDate = value; }

    const QString& GetProposalName() const { return m_proposalName; }
    const QString& GetSha1() const { return m_sha1; }
    void SetProposalName(const QString& value) { m_proposalName = value; }
    void SetSha1(const QString& value) { m_sha1 = value; }

private:
    QString m_proposalName;
    QString m_sha1;
    QDateTime m_modificationDate;
};

} // namespace kvo
