#pragma once
// The JSON forms of the service's records as the client reads them, and the encodings of list
// replies. Record dates are ISO 8601 ("yyyy-MM-ddTHH:mm:ss", UTC); proposals, history entries and
// scenarios carry the service date ("yyyy-MM-dd HH:mm:ss"); a missing date is "".
//
// The client percent-decodes the text of list replies once before it reads the JSON, so those
// replies go out with every "%" of their texts written as "%25" (SetDecodedListReply). A few
// members are decoded a second time by the reader (history descriptions and author names): those
// are percent-encoded whole first (PercentEncode of Crypto.h).

#include "nimbra_local/Http/ServiceReply.h"
#include "nimbra_local/Store/StoreRecords.h"

#include <nlohmann/json.hpp>

#include <string>

namespace nimbra {

class Store;

std::string IsoDate(int64_t seconds);
std::string ServiceDate(int64_t seconds);
// The value as the reply body, "%" of every text written "%25".
void SetDecodedListReply(ServiceReply& reply, nlohmann::ordered_json value);

// host is the service host the request came to ("Host" header); userId the caller.
nlohmann::ordered_json AccountJson(Store& store, const AccountRecord& account, const std::string& host,
                                   int64_t userId);
nlohmann::ordered_json AccountUserJson(Store& store, const AccountUserRecord& user);
// The group as the user sees it: an administrator of its account as "Accepted" with AdminFlag 1,
// a member with the state of the membership.
nlohmann::ordered_json GroupJson(Store& store, const GroupRecord& group, const AccountRecord& account,
                                 const std::string& host, int64_t userId);
nlohmann::ordered_json MemberJson(Store& store, const MemberRecord& member, const GroupRecord& group);
// withProposals adds "Proposals": [[name, sha1], ...].
nlohmann::ordered_json ModelJson(Store& store, const ModelRecord& model, const GroupRecord& group,
                                 const AccountRecord& account, bool withProposals);
nlohmann::ordered_json ProposalJson(const ProposalRecord& proposal);
nlohmann::ordered_json ResourceJson(const ResourceRecord& resource);

} // namespace nimbra
