#pragma once
// Diagnostic routes under "/dev/":
//   GET  /dev/heartbeat.py                 200 "OK" to anyone: the service is up.
//   any  /dev/echo                         the request as the service saw it (method, path, query,
//                                          content type, body, caller and how it was identified),
//                                          as JSON; needs a caller.
//   GET  /dev/account/<id>/note            the account's note, for its members: {"Note": "..."}.
//   PUT  /dev/account/<id>/note            {"Note": "..."} replaces it; account administrators
//                                          only (403 for other members, 404 for no account).
// The note shows identification, rights and the JSON check of the store end to end.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class DevRoutes : public RouteFamily
{
public:
    explicit DevRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "dev"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
