#pragma once
// A scenario package uploaded to a group: name, description, size and file count, visibility,
// area, disk usage, its account and group, thumbnail and the author of its current revision.
// Its JSON list form is read by JsonUtil.

#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include "YMR_Core/BBox.h"

namespace kvo {

class YMR_SERVICE_EXPORT GroupScenarioInfo : public ResourceInfo
{
public:
    using Box = ymr::BBox<2, double>; // minimum (x, y), maximum (x, y); empty: min above max

    // The base ModificationUser stays empty.
    GroupScenarioInfo(const QString& name = QString(), const QString& description = QString(), int size = 0,
                      int files = 0, bool isPublic = false, const Box& bbox = Box(), qint64 diskUsage = 0,
                      const QString& accountId = QString(), int groupId = 0,
                      const QString& homeThumbnail = QString(), const QDateTime& creationDate = QDateTime(),
                      const QDateTime& modificationDate = QDateTime(),
                      const QString& modificationAuthor = QString());
    GroupScenarioInfo(const GroupScenarioInfo& other);
    GroupScenarioInfo& operator=(const GroupScenarioInfo& other);
    ~GroupScenarioInfo();

    const QString& GetName() const { return m_name; }
    const QString& GetDescription() const { return m_description; }
    int GetSize() const { return m_size; }
    int GetFiles() const { return m_files; }
    bool GetPublic() const { return m_public; }
    const Box& GetBBox() const { return m_bbox; }
    qint64 GetDiskUsage() const { return m_diskUsage; }
    const QString& GetAccountId() const { return m_accountId; }
    int GetGroupId() const { return m_groupId; }
    const QString& GetHomeThumbnail() const { return m_homeThumbnail; }
    const QString& GetModificationAuthor() const { return m_modificationAuthor; }
    void SetName(const QString& value) { m_name = value; }
    void SetDescription(const QString& value) { m_description = value; }
    void SetSize(int value) { m_size = value; }
    void SetFiles(int value) { m_files = value; }
    void SetPublic(bool value) { m_public = value; }
    void SetBBox(const Box& value) { m_bbox = value; }
    void SetDiskUsage(qint64 value) { m_diskUsage = value; }
    void SetAccountId(const QString& value) { m_accountId = value; }
    void SetGroupId(int value) { m_groupId = value; }
    void SetHomeThumbnail(const QString& value) { m_homeThumbnail = value; }
    void SetModificationAuthor(const QString& value) { m_modificationAuthor = value; }

private:
    QString m_name;
    QString m_description;
    int m_size = 0;
    int m_files = 0;
    bool m_public = false;
    Box m_bbox;
    qint64 m_diskUsage = 0;
    QString m_accountId;
    int m_groupId = 0;
    QString m_homeThumbnail;
    QString m_modificationAuthor;
};

} // namespace kvo
