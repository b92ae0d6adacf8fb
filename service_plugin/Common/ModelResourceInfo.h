#pragma once
// A resource file registered with an online model (a terrain texture folder, for example): the
// model, the resource's name and when the resource itself last changed. Reads and writes its own
// JSON forms.

#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>

namespace kvo {

class YMR_SERVICE_EXPORT ModelResourceInfo : public ResourceInfo
{
public:
    ModelResourceInfo(int modelId = 0, const QString& resourceName = QString(),
                      const QDateTime& resourceModificationDate = QDateTime(),
                      const QDateTime& creationDate = QDateTime(),
                      const QDateTime& modificationDate = QDateTime(),
                      const QString& modificationUser = QString());
    ModelResourceInfo(const ModelResourceInfo& other);
    ModelResourceInfo& operator=(const ModelResourceInfo& other);
    ~ModelResourceInfo();

    // Equal ModelId and exactly equal ResourceName.
    bool operator==(const ModelResourceInfo& other) const;
    // By ModelId, then ResourceName (exact text order).
    bool operator<(const ModelResourceInfo& other) const;

    int GetModelId() const { return m_modelId; }
    const QString& GetResourceName() const { return m_resourceName; }
    const QDateTime& GetResourceModificationDate() const { return m_resourceModificationDate; }
    void SetModelId(int value) { m_modelId = value; }
    void SetResourceName(const QString& value) { m_resourceName = value; }
    void SetResourceModificationDate(const QDateTime& value) { m_resourceModificationDate = value; }

    // Fills the record from one JSON object; never fails.
    void FromDict(const QMap<QString, QVariant>& dict);
    // {"ModelId":..,"ResourceName":"..","ResourceModificationDate":"yyyy-MM-dd HH:mm:ss",
    //  "CreationDate":"..","ModificationDate":"..","ModificationUser":".."}
    QString ToJson() const;

    // Replaces the list with the records of a JSON array. Throws ServiceException 0x701 on
    // unparsable text, leaving the list untouched.
    static void FromJson(const QString& text, QList<ModelResourceInfo>& resources);
    // "[" the objects joined by "," "]".
    static void ToJson(const QList<ModelResourceInfo>& resources, QString& text);

private:
    int m_modelId = 0;
    QString m_resourceName;
    QDateTime m_resourceModificationDate;
};

} // namespace kvo
