#pragma once
// Blocking calls on a model's resource records (the dated terrain-texture folders of a model):
// list, add, update, delete. Each call builds its operation, waits for the reply and returns or
// throws ServiceException:
//   list            0xC0D with the service's message
//   add/update/del  0xC08 with a fixed text naming the call (the service's text is not passed on)
//   empty list      0x101 "No model resources are specified." before anything is sent
// Failures of the operation itself (an expired sign-in, an unreadable reply) pass unchanged.
// No state; any thread (each call owns its operation).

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

    // wait is handed to the operation; every caller passes true.
    QList<ModelResourceInfo> ListModelResources(const AccessInfo& access, bool wait, int modelId);
    // The bool of the changing calls has no effect: they always wait. The single-record forms send
    // a list of that one record.
    void AddModelResources(const AccessInfo& access, bool wait, const QList<ModelResourceInfo>& resources);
    void AddModelResource(const AccessInfo& access, bool wait, const ModelResourceInfo& resource);
    void UpdateModelResources(const AccessInfo& access, bool wait, const QList<ModelResourceInfo>& resources);
    void UpdateModelResource(const AccessInfo& access, bool wait, const ModelResourceInfo& resource);
    void DeleteModelResources(const AccessInfo& access, bool wait, const QList<ModelResourceInfo>& resources);
    void DeleteModelResource(const AccessInfo& access, bool wait, const ModelResourceInfo& resource);
};

} // namespace kvo
