#pragma once
// Notification groups and notifications (<scope>: "@me" or an account id). Every account group can
// have one notification group through which its members hear of model changes.
//   PUT  /api/account/<scope>/notification/<g>/group    make the notification group of account group
//                                                       <g> (or give the one it has): Publisher;
//                                                       answers {"ErrorCode": 0, "Message": id}
//   POST /api/account/<scope>/notification/<id>/group   check a notification group: "ErrorCode" 0
//                                                       for a member, 0xE01 (403) for one who has not
//                                                       joined, 0xE03 (404) when there is none
//   POST /api/account/<scope>/notification              {"Message", "GroupId"}: kept in the
//                                                       notification log (GET /admin/notifications);
//                                                       members of the group (Reader)

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class NotificationRoutes : public RouteFamily
{
public:
    explicit NotificationRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "notifications"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
