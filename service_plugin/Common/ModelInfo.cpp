/*
 * Builds online-model records and gives them an identity and two orderings. Identity rests on the
 * two ids alone, while the orderings look at the name or the modification date, so records that
 * tie in an ordering need not be equal.
 */
#include "service_plugin/Common/ModelInfo.h"

#include <algorithm>

namespace kvo {

// Several neighbouring parameters share a type, so the compiler accepts swapped sizes or paths;
// check the argument order at each call. The dates and user go to the base class.
ModelInfo::ModelInfo(int groupId, int modelId, const QString& modelName, const QString& modelDescription,
                     const QString& groupName, qint64 modelDiskUsage, qint64 accountDiskUsage,
                     qint64 accountDiskLimit, const QString& modelUrlPath, const QString& rasterUrlRoot,
                     const QString& rasterUrlPath, const QMap<QString, QString>& proposals,
                     const QDateTime& creationDate, const QDateTime& modificationDate,
                     const QString& modificationUser)
    : ResourceInfo(creationDate, modificationDate, modificationUser), m_groupId(groupId),
      m_groupName(groupName), m_modelId(modelId), m_modelName(modelName),
      m_modelDescription(modelDescription), m_modelDiskUsage(modelDiskUsage),
      m_accountDiskUsage(accountDiskUsage), m_accountDiskLimit(accountDiskLimit),
      m_modelUrlPath(modelUrlPath), m_rasterUrlRoot(rasterUrlRoot), m_rasterUrlPath(rasterUrlPath),
      m_proposals(proposals)
{
}

ModelInfo::ModelInfo(const ModelInfo& other) = default;
ModelInfo& ModelInfo::operator=(const ModelInfo& other) = default;
ModelInfo::~ModelInfo() = default;

bool ModelInfo::operator==(const ModelInfo& other) const
{
    // Two snapshots of one model stay equal after a rename or a change in disk usage.
    return m_groupId == other.m_groupId && m_modelId == other.m_modelId;
}

bool ModelInfo::NameGreaterThan(const ModelInfo& a, const ModelInfo& b)
{
    // Equal names give false, as a strict ordering for std::sort must: "b" against "A" is true,
    // "a" against "A" is false.
    return a.m_modelName.compare(b.m_modelName, Qt::CaseInsensitive) > 0;
}

void ModelInfo::SortByModificationDate(QList<ModelInfo>& models)
{
    std::sort(models.begin(), models.end(), [](const ModelInfo& a, const ModelInfo& b) {
        // The comparison must stay strict; with >= two equal dates would each come before the
        // other, which std::sort does not allow.
        return a.GetModificationDate() > b.GetModificationDate();
    });
}

} // namespace kvo
