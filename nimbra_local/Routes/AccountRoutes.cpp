/*
 * Lists the accounts a caller reaches and records the e-mails written for an account. The listing
 * narrows the caller's own accounts by the optional criteria in the body. The e-mail route
 * resolves the account scope first, then checks sender and recipients, and appends to the store
 * only when both pass, so a refused request leaves no entry.
 */
#include "nimbra_local/Routes/AccountRoutes.h"

#include "nimbra_local/Http/AsciiCase.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/RecordJson.h"
#include "nimbra_local/Routes/RequestBody.h"
#include "nimbra_local/Store/Store.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace nimbra {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// "a@b.cc;c@d.ee" with blanks around the parts allowed; every part one plain address.
bool isRecipientList(const std::string& text)
{
    size_t start = 0;
    int count = 0;
    while (start <= text.size()) {
        // For the last part find returns npos, which min turns into the text's length; start then
        // moves past the end and the loop finishes.
        const size_t end = std::min(text.find(';', start), text.size());
        std::string part = text.substr(start, end - start);
        // A part of blanks only is erased completely here. On the empty string the next line
        // computes npos + 1, which wraps to 0, so that erase is harmless and the empty test below
        // refuses the part.
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        const size_t at = part.find('@');
        if (part.empty() || at == 0 || at == std::string::npos || at + 1 == part.size() ||
            part.find_first_of(" <>\"\r\n,") != std::string::npos) {
            return false;
        }
        ++count;
        start = end + 1;
    }
    return count > 0;
}

} // namespace

void AccountRoutes::Register(Router& router)
{
    Store& store = m_context.store;

    AddApiRoute(router, "POST", "/api/account", [&store](ServiceRequest& request, ServiceReply& reply) {
        const json body = JsonBody(request);
        // Stays empty when the request gives no ids, and an empty set means no restriction. Ids
        // are lowered here and again in the comparison, so their case does not matter.
        std::set<std::string> wanted;
        bool adminOnly = false;
        if (!body.is_null()) {
            RequireObject(body, "The accounts request");
            adminOnly = IntMember(body, "AdminFlag") != 0;
            const auto list = body.find("AccountIdList");
            if (list != body.end() && !list->is_null()) {
                if (!list->is_array()) {
                    throw ApiError::BadRequest("\"AccountIdList\" is not a list.");
                }
                for (const json& id : *list) {
                    if (!id.is_string()) {
                        throw ApiError::BadRequest("\"AccountIdList\" holds a value that is not a text.");
                    }
                    wanted.insert(AsciiCase::Lower(id.get<std::string>()));
                }
            }
        }
        const int64_t userId = request.caller->userId;
        ordered_json accounts = ordered_json::array();
        // The search starts from the caller's accounts, not from the wanted ids, so a listed id
        // that is not among them is left out without an error.
        for (const AccountRecord& account : store.ListAccountsOf(userId)) {
            if ((adminOnly && !store.IsAccountAdmin(account.accountId, userId)) ||
                (!wanted.empty() && !wanted.count(AsciiCase::Lower(account.accountId)))) {
                continue;
            }
            accounts.push_back(AccountJson(store, account, request.Header("Host"), userId));
        }
        SetDecodedListReply(reply, accounts);
    });

    AddApiRoute(router, "POST", std::string("/api/account/") + kScopePattern + "/email",
                [&store](ServiceRequest& request, ServiceReply& reply) {
                    const AccountScope scope = AccountScope::Resolve(store, request, request.captures[1]);
                    const json body = JsonBody(request);
                    RequireObject(body, "The e-mail");
                    EmailRecord email;
                    // Time, user and account come from the clock and the resolved scope; the body
                    // cannot set them.
                    email.time = NowSeconds();
                    email.userId = scope.UserId();
                    email.accountId = scope.AccountId();
                    email.sender = TextMember(body, "Sender");
                    email.recipient = TextMember(body, "Recipient");
                    email.subject = TextMember(body, "Subject");
                    email.message = TextMember(body, "Message");
                    email.attachmentName = TextMember(body, "AttachmentName");
                    email.attachmentContent = TextMember(body, "AttachmentContent");
                    // A caller with no recorded address is refused outright; otherwise an empty
                    // Sender would equal the empty address and pass the comparison.
                    const std::optional<UserRecord> caller = store.FindUser(scope.UserId());
                    // The service sends in the caller's name only: no other sender can be claimed.
                    if (!caller || caller->email.empty() ||
                        AsciiCase::Lower(caller->email) != AsciiCase::Lower(email.sender)) {
                        throw ApiError::Forbidden("An e-mail can only be sent from your own address.");
                    }
                    if (!isRecipientList(email.recipient)) {
                        throw ApiError::BadRequest("The recipients are not a list of e-mail addresses.");
                    }
                    store.AppendEmail(email);
                    reply.SetJson({{"ErrorCode", 0}, {"Message", "The e-mail was sent."}});
                });
}

} // namespace nimbra
