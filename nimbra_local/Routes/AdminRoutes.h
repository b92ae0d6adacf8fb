#pragma once
// Routes for tests and scripts, under "/admin/": loopback callers with the admin token only
// (header "X-Nimbra-Admin-Token"), never faulted and never logged.
//   GET    /admin/log?after=<id>       request-log entries after that id, oldest first:
//                                      [{"Id", "Time", "Method", "Path", "Query",
//                                        "Headers": [[name, value], ...], "Body", "Status",
//                                        "CallerId", "Via"}], credentials hidden
//   DELETE /admin/log                  empties the log
//   GET    /admin/faults               the fault switches
//   PUT    /admin/faults               adds one switch (object) or several (array):
//                                      {"Method", "Path", "Status", "ContentType", "Body",
//                                       "DelayMs", "Drop", "ExpireSession", "Count",
//                                       "Skip": matching requests let through first};
//                                      a malformed one is refused with 400 and none is added
//   DELETE /admin/faults               removes every switch (and both lock switches)
//   GET    /admin/locks                {"GrantLatencyMs", "HoldFirstGrantMs", "HeldLockId"}
//   PUT    /admin/locks                {"GrantLatencyMs": n}: the answer to every granted lock
//                                      waits n ms (0 turns it off), so that two model flows
//                                      started together meet each other's lock;
//                                      {"HoldFirstGrantMs": n}: the answer to the next lock
//                                      granted waits until another request on that model is
//                                      refused because of it, at most n ms (one grant per
//                                      setting; 0 turns it off); "HeldLockId" names the lock
//                                      whose answer waits. Either member or both.
//   POST   /admin/sessions/expire      {"UserId": n} expires that user's sessions, {} everyone's
//   GET    /admin/emails?after=<id>    the e-mails the service was asked to send, oldest first:
//                                      [{"Id", "Time", "UserId", "AccountId", "Sender",
//                                        "Recipient", "Subject", "Message", "AttachmentName",
//                                        "AttachmentContent"}]
//   GET    /admin/notifications?after=<id>
//                                      the notifications posted: [{"Id", "Time", "UserId",
//                                      "GroupId", "Message"}]

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class AdminRoutes : public RouteFamily
{
public:
    explicit AdminRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "admin"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
