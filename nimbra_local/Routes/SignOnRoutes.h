#pragma once
// The sign-on token endpoint that the client's sign-on layer talks to:
//   POST   /sso/token   user name and password (form fields "username" and "password", or JSON
//                       {"LoginName", "Password"}) give a new session: {"AccessToken",
//                       "AccessTokenSecret", "UserId", "LoginUserName", "UserEmail", "FirstName",
//                       "LastName", "ExpiresAt"} (date in whole seconds, UTC). Wrong credentials
//                       are refused with 403, missing ones with 400.
//   DELETE /sso/token   ends the caller's session (sign-out).
// The signing consumers come from the fixture; the token pair is what the client then sends in
// the client-info header, as git credentials and as the signature's token.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class SignOnRoutes : public RouteFamily
{
public:
    explicit SignOnRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "sign-on"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
