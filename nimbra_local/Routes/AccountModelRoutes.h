#pragma once
// The models of an account (<scope>: "@me" or an account id), and the form endpoint:
//   POST /api/account/<scope>/model[/@proposals]  list the models of the groups where the caller
//                                                 is at least a Reader (administrators: all),
//                                                 only those given ([{"ModelId"} or {"GroupId",
//                                                 "ModelName"}]) when any; "@proposals" adds each
//                                                 model's proposals
//   POST /api/account/<scope>/model               update [{"ModelId", "ModelName",
//                                                 "ModelDescription", "ModelDiskUsage"}] and
//                                                 measure the size again (operation
//                                                 "updateaccountmodels"): Author; renaming Publisher
//   POST /base/core/service.py                    form "ClientInfo" (JSON, names the account and
//                                                 the operation) and "AccountModels" (JSON array):
//                                                 "createaccountmodels" creates them (Publisher)
//   GET  /base/core/service.py?ClientInfo=..&AccountModel=..
//                                                 the model's preview image (SVG), Reader
// Callers of the form endpoint identify themselves with their git credentials (Basic).

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class AccountModelRoutes : public RouteFamily
{
public:
    explicit AccountModelRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "account models"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
