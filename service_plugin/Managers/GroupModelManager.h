#pragma once
// The online models of a group: look one up, create one, delete one, list them for the test
// runner. One REST call per call on the caller's thread; failures raise ServiceException with the
// service's message (a ServiceException of a request's set-up as it is, other standard
// exceptions as 0x200, anything else 0xFFFF):
//   ListGroupModels, GetGroupModel   0x1004; GetGroupModel also 0x1202 for a model the service
//                                    does not have
//   AddGroupModel                    the service's own code (0x109 a name that exists in the
//                                    group, 0x806 a full account; 65535 for none); 0x1205 when the
//                                    service made nothing
//   DeleteGroupModels                0x1207
// A GroupId below 1 raises 0x1003 before any request. No state.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT GroupModelManager : public QObject
{
    Q_OBJECT
public:
    GroupModelManager();
    ~GroupModelManager() override;

    // The models of the group, through the access of the test runner (UnitTestManager).
    static void ListGroupModels(const AccountGroupInfo& group, QList<ModelInfo>& models);
    // The service's record of the model (by its GroupId and ModelId); with the disk-space check the
    // service reports the account's disk figures for a flow that is about to upload.
    static ModelInfo GetGroupModel(const AccessInfo& access, const ModelInfo& model,
                                   bool diskSpaceCheckRequired);
    // Creates the model in its group and returns the service's record (ModelId, URL paths).
    static ModelInfo AddGroupModel(const AccessInfo& access, const ModelInfo& model);
    static void DeleteGroupModels(const AccessInfo& access, const ModelInfo& model);
};

} // namespace kvo
