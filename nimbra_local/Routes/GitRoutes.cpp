#include "nimbra_local/Routes/GitRoutes.h"

#include "nimbra_local/Content/ChildProcess.h"
#include "nimbra_local/Content/GitModelContent.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Locks/ModelLocks.h"
#include "nimbra_local/Routes/AccountScope.h"
#include "nimbra_local/Routes/ApiError.h"
#include "nimbra_local/Routes/ModelRules.h"
#include "nimbra_local/Store/Store.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>
#include <sstream>

namespace nimbra {

namespace {

const char* const kPattern =
    "/git/a/([0-9a-fA-F]{32})/([0-9]+)/([0-9]+)(/info/refs|/git-upload-pack|/git-receive-pack)";

// The raw query of the request target ("service=git-upload-pack").
std::string rawQuery(const ServiceRequest& request)
{
    const size_t mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

bool isPush(const ServiceRequest& request, const std::string& action)
{
    return action == "/git-receive-pack" || request.QueryItem("service") == "git-receive-pack";
}

// Turns the CGI answer (headers, blank line, body) into the reply.
void readCgiAnswer(const std::string& out, ServiceReply& reply)
{
    size_t split = out.find("\r\n\r\n");
    size_t skip = 4;
    if (split == std::string::npos) {
        split = out.find("\n\n");
        skip = 2;
    }
    if (split == std::string::npos) {
        throw ApiError(500, 0x500, "The git backend gave no answer.");
    }
    reply.status = 200;
    std::istringstream headers(out.substr(0, split));
    std::string line;
    while (std::getline(headers, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (name == "Status") {
            reply.status = std::atoi(value.c_str());
        } else if (name == "Content-Type") {
            reply.contentType = value;
        } else if (name != "Content-Length") {
            reply.headers.emplace_back(name, value);
        }
    }
    reply.body = out.substr(split + skip);
}

// The description a client gives a push travels as the message of the branch's new head: the
// percent-encoded text of a 40-digit checksum followed by the description. Nothing for any other
// commit.
std::optional<std::string> pushDescription(const std::string& message)
{
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    text = PercentDecode(text);
    if (text.size() <= 40 || text.find_first_not_of("0123456789abcdef") < 40) {
        return std::nullopt;
    }
    return text.substr(40);
}

// One history entry per branch whose head a push moved to a described commit. The model's
// creation entry stands for the first upload of its main line, which carries the same text.
void recordPushes(Store& store, const AccountScope& scope, const ModelRecord& model,
                  const std::vector<GitModelContent::Branch>& before,
                  const std::vector<GitModelContent::Branch>& after)
{
    for (const GitModelContent::Branch& head : after) {
        const bool moved = std::none_of(before.begin(), before.end(), [&](const GitModelContent::Branch& b) {
            return b.name == head.name && b.sha1 == head.sha1;
        });
        const std::optional<std::string> description = moved ? pushDescription(head.message) : std::nullopt;
        if (!description) {
            continue;
        }
        const std::string proposal = head.name == "master" ? std::string() : head.name;
        const std::vector<HistoryRecord> history = store.ListHistory(model.modelId, 0, 0);
        if (proposal.empty() && history.size() == 1 && history.front().proposal.empty() &&
            history.front().description == *description && history.front().userId == scope.UserId()) {
            continue;
        }
        store.AppendHistory({0, model.modelId, proposal, NowSeconds(), *description, scope.UserId()});
    }
}

} // namespace

void GitRoutes::Register(Router& router)
{
    Store& store = m_context.store;
    GitModelContent& content = m_content;
    ModelLocks& locks = *m_context.locks;
    const Handler handler = Guarded([&store, &content, &locks](ServiceRequest& request, ServiceReply& reply) {
        const std::string accountId = request.captures[1];
        const AccountScope scope = AccountScope::Resolve(store, request, accountId);
        const GroupRecord group = scope.Group(PathId(request.captures[2]));
        ModelRecord model = scope.Model(PathId(request.captures[3]));
        if (model.groupId != group.groupId || !content.Exists(scope.AccountId(), model)) {
            throw ApiError::NotFound(kErrorModelMissing, "The model does not exist on the service.");
        }
        const std::string action = request.captures[4];
        const bool push = isPush(request, action);
        if (action == "/info/refs" && request.QueryItem("service") != "git-upload-pack" && !push) {
            throw ApiError::Forbidden("Only the smart protocol is served.");
        }
        const Role role = scope.RoleIn(group);
        if (!Covers(role, push ? Role::Author : Role::Reader)) {
            throw ApiError::Forbidden(push ? "Readers of a group cannot change its models."
                                           : "The caller is no member of the model's group.");
        }
        if (push) {
            // A push changes the model like the REST routes do: not under another user's lock.
            ModelRules::RequireNoOtherLock(locks, scope, model.modelId);
        }

        std::vector<std::string> env = {
            ChildProcess::GitSearchPath(),
            "HOME=/nonexistent",
            "GIT_CONFIG_NOSYSTEM=1",
            "GIT_HTTP_EXPORT_ALL=1",
            "GIT_PROJECT_ROOT=" + content.GroupFolder(scope.AccountId(), group.groupId),
            "PATH_INFO=/" + GitModelContent::RepositoryName(model.modelId) + action,
            "REQUEST_METHOD=" + request.method,
            "QUERY_STRING=" + rawQuery(request),
            "CONTENT_TYPE=" + request.Header("Content-Type"),
            "CONTENT_LENGTH=" + std::to_string(request.bodyFile.empty()
                                                   ? static_cast<int64_t>(request.body.size())
                                                   : request.bodyFileSize),
            "REMOTE_USER=" + scope.Login(),
            "REMOTE_ADDR=" + request.remoteAddress,
            "GATEWAY_INTERFACE=CGI/1.1",
            "SERVER_PROTOCOL=HTTP/1.1",
        };
        for (std::string& item : content.PushEnvironment(scope.AccountId(), model)) {
            env.push_back(std::move(item));
        }
        // The HTTP library has already inflated a gzip body (and counted CONTENT_LENGTH after
        // it), so the backend must not be told to inflate it again.
        if (request.HasHeader("Git-Protocol")) {
            env.push_back("GIT_PROTOCOL=" + request.Header("Git-Protocol"));
        }
        const bool receive = push && action == "/git-receive-pack";
        const auto headsBefore = receive ? content.Branches(scope.AccountId(), model) : std::nullopt;
        const std::vector<std::string>& backend = ChildProcess::HttpBackend();
        const ChildResult r = ChildProcess::Run(backend.front(), {backend.begin() + 1, backend.end()}, env,
                                                request.body, request.bodyFile);
        if (!r.started) {
            throw ApiError(500, 0x500, "The git backend could not be started.");
        }
        readCgiAnswer(r.out, reply);

        if (receive && r.Ok()) {
            // Proposals and disk usage follow what the repository now holds.
            // A listing git could not make changes no proposal record: an empty one would
            // read as every proposal gone.
            const auto heads = content.Branches(scope.AccountId(), model);
            store.Transaction([&] {
                if (heads) {
                    std::set<std::string> branches;
                    for (const GitModelContent::Branch& b : *heads) {
                        branches.insert(b.name);
                        if (b.name != "master") {
                            store.PutProposal({model.modelId, b.name, b.sha1, b.time});
                        }
                    }
                    for (const ProposalRecord& p : store.ListProposals(model.modelId)) {
                        if (!branches.count(p.name)) {
                            store.DeleteProposal(model.modelId, p.name);
                        }
                    }
                }
                if (heads && headsBefore) {
                    recordPushes(store, scope, model, *headsBefore, *heads);
                }
                model.diskUsage = content.MeasureModel(scope.AccountId(), model);
                model.modifiedAt = static_cast<int64_t>(std::time(nullptr));
                model.modifiedBy = scope.Login();
                store.PutModel(model);
            });
        }
    });
    for (const char* method : {"GET", "POST"}) {
        router.Add(method, kPattern, Access::Caller, BodyKind::File, handler);
    }
}

} // namespace nimbra
