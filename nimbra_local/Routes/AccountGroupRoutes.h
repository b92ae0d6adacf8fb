#pragma once
// The groups of an account (<scope>: "@me" or an account id):
//   POST   /api/account/<scope>/group   list: an administrator gets every group ("Accepted",
//                                       AdminFlag 1), a user the groups it is invited to or a
//                                       member of, with the state of its membership
//   PUT    /api/account/<scope>/group   add [{"GroupName", "GroupDescription"}]    administrators
//   POST   /api/account/<scope>/group   update [{"GroupId", "GroupName", "GroupDescription"}]
//                                       (operation "updateaccountgroups")           administrators
//   DELETE /api/account/<scope>/group   delete [ids], with their members, models and scenarios
//                                                                                   administrators
// Group names are unique in an account without regard to case (409, 0x1001). Every change is
// all or nothing.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class AccountGroupRoutes : public RouteFamily
{
public:
    explicit AccountGroupRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "account groups"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
