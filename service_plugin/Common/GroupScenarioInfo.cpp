/*
 * Stores the data of a group's scenario package; the logic lies in the constructor's split between
 * base and own fields.
 */
#include "service_plugin/Common/GroupScenarioInfo.h"

namespace kvo {

// The author goes to this class's own field, so code that wants it must call
// GetModificationAuthor. Size and files are neighbouring ints, so the compiler won't notice if a
// caller swaps them.
GroupScenarioInfo::GroupScenarioInfo(const QString& name, const QString& description, int size, int files,
                                     bool isPublic, const Box& bbox, qint64 diskUsage,
                                     const QString& accountId, int groupId, const QString& homeThumbnail,
                                     const QDateTime& creationDate, const QDateTime& modificationDate,
                                     const QString& modificationAuthor)
    : ResourceInfo(creationDate, modificationDate, QString()), m_name(name), m_description(description),
      m_size(size), m_files(files), m_public(isPublic), m_bbox(bbox), m_diskUsage(diskUsage),
      m_accountId(accountId), m_groupId(groupId), m_homeThumbnail(homeThumbnail),
      m_modificationAuthor(modificationAuthor)
{
}

GroupScenarioInfo::GroupScenarioInfo(const GroupScenarioInfo& other) = default;
GroupScenarioInfo& GroupScenarioInfo::operator=(const GroupScenarioInfo& other) = default;
GroupScenarioInfo::~GroupScenarioInfo() = default;

} // namespace kvo
