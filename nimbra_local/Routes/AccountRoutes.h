#pragma once
// The accounts a user reaches, and the e-mails the service sends for an account:
//   POST /api/account                {["AdminFlag": 1], ["AccountIdList": [ids]]}: the caller's
//                                    accounts, only those it administers with AdminFlag, only the
//                                    listed ones with a list
//   POST /api/account/<scope>/email  {"Sender", "Recipient" (";"-separated), "Subject", "Message",
//                                    "AttachmentName", "AttachmentContent"}: kept in the e-mail log
//                                    (GET /admin/emails); any user of the account, as itself only:
//                                    the sender must be the caller's own address
// <scope> is "@me" (the account of the client information) or an account id.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class AccountRoutes : public RouteFamily
{
public:
    explicit AccountRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "accounts"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
