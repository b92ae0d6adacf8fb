#pragma once
// The service from one user's side (<scope>: "@me", "@all" for every account of the user where
// the paths allow it, or an account id; <u>: a user id or "@me" for the caller):
//   POST /api/account/<scope>/user/<u>/groupuser   the user's memberships in the account,
//                                                  {"ModelName"} only those of groups holding a
//                                                  model of that name
//   POST /api/account/<scope|@all>/user/<u>/group  the user's groups (an administrator's: all of
//                                                  its accounts' groups), {"GroupUserRole"} only
//                                                  those where its role covers that one
//   POST /api/account/<scope>/user/<u>/model[/@proposals]
//                                                  {"Groups": [...], "Models": [...]}: the user's
//                                                  groups and the models it may read, [model ids]
//                                                  only those
//   POST /api/user/@me/preference                  the caller's preference record as stored
//                                                  (the client's own JSON; {"Version": "2.0.0"}
//                                                  before the first save)
//   PUT  /api/user/@me/preference                  {"UserPreference": "<the record's JSON text>"}
// Another user than the caller is open to the account's administrators only.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class UserRoutes : public RouteFamily
{
public:
    explicit UserRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "users"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
