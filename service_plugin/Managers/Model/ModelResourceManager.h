#pragma once
// The service's records of a model's resource folders (one per terrain texture folder: its name
// and the newest store date of its files). One call is one REST call; a failure throws
// ServiceException 0xC0D (listing) or 0xC08 (changes) with the operation's message. Calls wait
// for their replies whatever the flag says.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelResourceInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT ModelResourceManager : public QObject
{
    Q_OBJECT
public:
    ModelResourceManager();
    ~ModelResourceManager() override;

    static QList<ModelResourceInfo> ListModelResources(const AccessInfo& access, bool wait, int modelId);
    static void AddModelResource(const AccessInfo& access, bool wait, const ModelResourceInfo& resource);
    static void UpdateModelResource(const AccessInfo& access, bool wait, const ModelResourceInfo& resource);
    static void DeleteModelResource(const AccessInfo& access, bool wait, const ModelResourceInfo& resource);
    static void DeleteModelResources(const AccessInfo& access, bool wait,
                                     const QList<ModelResourceInfo>& resources);
};

} // namespace kvo
