#pragma once
// The users of an account (<scope>: "@me" or an account id). The users of an account are those
// added to it and the members of its groups; administrators carry AdminFlag 1.
//   POST   /api/account/<scope>/user/@me   the caller's own record; [] when the caller is only
//                                          known through groups of other accounts
//   POST   /api/account/<scope>/user       list, all or [ids]                     administrators
//   PUT    /api/account/<scope>/user       add [{"UserId" | "UserEmail" | "HelixidId",
//                                          "AdminFlag"}]; unknown users 404 (0x1102) administrators
//   POST   /api/account/<scope>/user       update the AdminFlag of [{"UserId", "AdminFlag"}]
//                                          (operation "updateaccountusers")        administrators
//   DELETE /api/account/<scope>/user       delete [ids] with their memberships of the account's
//                                          groups                                  administrators
// The last administrator of an account can be neither demoted nor deleted (409).

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class AccountUserRoutes : public RouteFamily
{
public:
    explicit AccountUserRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "account users"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
