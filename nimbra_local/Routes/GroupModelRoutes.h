#pragma once
// The models of one group (<scope>: "@me" or an account id; <g> the group id, <m> a model id):
//   POST   /api/account/<scope>/group/<g>/model   list {["ModelIds": [ids]], ["ResourceFilter":
//                                                 "@proposals"], ["DiskSpaceCheckRequired": 1]}:
//                                                 Reader
//   POST   /api/account/<scope>/group/<g>/model   add {["DiskSpaceCheckRequired": 1],
//                                                 "ModelInfos": [...]} (operation
//                                                 "addgroupmodels"): Publisher; answers the models made
//   PUT    /api/account/<scope>/group/<g>/model   update {"ModelInfos": [...]}: Author, renaming
//                                                 Publisher
//   DELETE /api/account/<scope>/group/<g>/model   delete {"ModelIds": [ids]}: Publisher, and no
//                                                 live lock of another user (409, 0xC00)
//   POST   .../model/<m>/history                  {"ProposalName", "StartDate", "EndDate"}: the
//                                                 model's changes, newest first, as
//                                                 [date, description, [author id, author name]]:
//                                                 Reader
//   POST   .../model/<m>/proposal                 the model's proposals, "master" among them
//                                                 once pushed: Reader
//   DELETE .../model/<m>/proposal                 delete [{"ProposalName"}]: Author, no live
//                                                 lock of another user; "master" cannot be
//                                                 deleted and stays
// A group id of another account or none is 404 (0x1003); a model of another group 404 (0x1202).

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class GroupModelRoutes : public RouteFamily
{
public:
    explicit GroupModelRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "group models"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
