#pragma once
// The members of one group (<scope>: "@me" or an account id; <g> the group id):
//   POST   /api/account/<scope>/group/<g>/user   list, all or [user ids]: administrators and the
//                                                group's members (invited ones included)
//   PUT    /api/account/<scope>/group/<g>/user   invite [{"UserId" | "UserEmail", "GroupUserRole",
//                                                "GroupInvitation", "FernwaveInvitationUrl"}]:
//                                                administrators; the invited user is "Pending" (an
//                                                account administrator "Accepted") and becomes a
//                                                user of the account
//   POST   /api/account/<scope>/group/<g>/user   update [{"UserId", "GroupUserRole", "GroupStatus",
//                                                ...}] (operation "updategroupusers"): an
//                                                administrator changes roles and invitations; a
//                                                member changes only its own state, to "Accepted"
//                                                or "Removed", and never its role
//   DELETE /api/account/<scope>/group/<g>/user   remove [{"UserId"}]: administrators, or a member
//                                                itself
// Only the invited user accepts its invitation. Roles are "Publisher", "Author", "Reader" (400,
// 0x606 otherwise); "Admin" comes only with the account.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class GroupUserRoutes : public RouteFamily
{
public:
    explicit GroupUserRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "group users"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
