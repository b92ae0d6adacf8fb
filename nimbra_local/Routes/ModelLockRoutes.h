#pragma once
// Locks on models of the path's account (identified callers). Taking a lock and listing need the
// model to exist in that account and a role in its group: "R" and the list a Reader, "W" an Author
// (404 0x1202 for an unknown model, 403 for a missing right). Renewing and releasing need the lock
// to be the caller's, so the holder can still release after deleting the model.
//   POST   /api/account/<id>/model/<m>/lock         {"ModelId", "ExpirationDate", "LockType"}
//                                                  takes a lock: {"LockId", "ModelId", "LockType",
//                                                  "ExpirationDate", "LoginName"}; 409 (0xC00) while
//                                                  another holder's lock stands in the way
//   PUT    /api/account/<id>/model/<m>/lock/<lock>  {"ExpirationDate"} renews the caller's lock
//   DELETE /api/account/<id>/model/<m>/lock/<lock>  releases it
//   GET    /api/account/<id>/model/<m>/lock[/<lock>] the live locks (an array), or one
// "R" locks share a model, "W" shares it with nobody. Dates are "yyyy-MM-ddTHH:mm:ss" UTC; an
// expiry must lie ahead and at most an hour ahead. An unknown or expired lock is 404 (0xC02), a
// lock of another user 403. Tests refuse a lock or fail the Nth renewal with the fault switches
// (a "Skip" count lets the first renewals through).

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class ModelLockRoutes : public RouteFamily
{
public:
    explicit ModelLockRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "model locks"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
