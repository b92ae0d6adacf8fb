#pragma once
// An online model: its group, identifiers, description, disk usage of model and account, the
// paths of its repository and terrain textures, and its proposals (name to the text the service
// pairs with it). Its JSON list form is read and written by JsonUtil.

#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QMap>

namespace kvo {

class YMR_SERVICE_EXPORT ModelInfo : public ResourceInfo
{
public:
    // Note the order: it differs from the field order.
    ModelInfo(int groupId = 0, int modelId = 0, const QString& modelName = QString(),
              const QString& modelDescription = QString(), const QString& groupName = QString(),
              qint64 modelDiskUsage = 0, qint64 accountDiskUsage = 0, qint64 accountDiskLimit = 0,
              const QString& modelUrlPath = QString(), const QString& rasterUrlRoot = QString(),
              const QString& rasterUrlPath = QString(), const QMap<QString, QString>& proposals = {},
              const QDateTime& creationDate = QDateTime(), const QDateTime& modificationDate = QDateTime(),
              const QString& modificationUser = QString());
    ModelInfo(const ModelInfo& other);
    ModelInfo& operator=(const ModelInfo& other);
    ~ModelInfo();

    // Equal GroupId and ModelId.
    bool operator==(const ModelInfo& other) const;
    // True when a's ModelName comes after b's without regard to case (a descending name sort).
    static bool NameGreaterThan(const ModelInfo& a, const ModelInfo& b);
    // The account is full: its usage has reached its limit.
    bool IsAccountDiskFull() const { return m_accountDiskUsage >= m_accountDiskLimit; }
    // Newest ModificationDate first; records of equal dates keep no particular order.
    static void SortByModificationDate(QList<ModelInfo>& models);

    int GetGroupId() const { return m_groupId; }
    const QString& GetGroupName() const { return m_groupName; }
    int GetModelId() const { return m_modelId; }
    const QString& GetModelName() const { return m_modelName; }
    const QString& GetModelDescription() const { return m_modelDescription; }
    qint64 GetModelDiskUsage() const { return m_modelDiskUsage; }
    qint64 GetAccountDiskUsage() const { return m_accountDiskUsage; }
    qint64 GetAccountDiskLimit() const { return m_accountDiskLimit; }
    const QString& GetModelUrlPath() const { return m_modelUrlPath; }
    const QString& GetRasterUrlRoot() const { return m_rasterUrlRoot; }
    const QString& GetRasterUrlPath() const { return m_rasterUrlPath; }
    const QMap<QString, QString>& GetProposals() const { return m_proposals; }
    void SetGroupId(int value) { m_groupId = value; }
    void SetGroupName(const QString& value) { m_groupName = value; }
    void SetModelId(int value) { m_modelId = value; }
    void SetModelName(const QString& value) { m_modelName = value; }
    void SetModelDescription(const QString& value) { m_modelDescription = value; }
    void SetModelDiskUsage(qint64 value) { m_modelDiskUsage = value; }
    void SetAccountDiskUsage(qint64 value) { m_accountDiskUsage = value; }
    void SetAccountDiskLimit(qint64 value) { m_accountDiskLimit = value; }
    void SetModelUrlPath(const QString& value) { m_modelUrlPath = value; }
    void SetRasterUrlRoot(const QString& value) { m_rasterUrlRoot = value; }
    void SetRasterUrlPath(const QString& value) { m_rasterUrlPath = value; }
    void SetProposals(const QMap<QString, QString>& value) { m_proposals = value; }

private:
    int m_groupId = 0;
    QString m_groupName;
    int m_modelId = 0;
    QString m_modelName;
    QString m_modelDescription;
    qint64 m_modelDiskUsage = 0;
    qint64 m_accountDiskUsage = 0;
    qint64 m_accountDiskLimit = 0;
    QString m_modelUrlPath;
    QString m_rasterUrlRoot;
    QString m_rasterUrlPath;
    QMap<QString, QString> m_proposals;
};

} // namespace kvo
