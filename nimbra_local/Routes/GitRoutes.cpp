#include "nimbra_local/Routes/GitRoutes.h"

#include "nimbra_local/Content/ChildOutput.h"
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

namespace nimbra {

namespace {

const char* const kPattern =
    "/git/a/([0-9a-fA-F]{32})/([0-9]+)/([0-9]+)(/info/refs|/git-upload-pack|/git-receive-pack)";

bool isPush(const ServiceRequest& request, const std::string& action)
{
    return action == "/git-receive-pack" || request.QueryItem("service") == "git-receive-pack";
}

// The protocol version the client asks for in its Git-Protocol header, read as git's service
// programs read it: the highest "version=<n>" among the ':'-separated items.
int protocolVersion(const std::string& gitProtocol)
{
    int version = 0;
    size_t start = 0;
    while (start <= gitProtocol.size()) {
        const size_t end = std::min(gitProtocol.find(':', start), gitProtocol.size());
        const std::string item = gitProtocol.substr(start, end - start);
        for (const char* const known : {"version=1", "version=2"}) {
            if (item == known) {
                version = std::max(version, known[8] - '0');
            }
        }
        start = end + 1;
    }
    return version;
}

// The headers git's HTTP backend puts on every smart answer: nothing of it may be cached.
void noCache(ServiceReply& reply)
{
    reply.headers.emplace_back("Expires", "Fri, 01 Jan 1980 00:00:00 GMT");
    reply.headers.emplace_back("Pragma", "no-cache");
    reply.headers.emplace_back("Cache-Control", "no-cache, max-age=0, must-revalidate");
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

        // The service program answers directly, as git's HTTP backend would start it (one
        // program less per request): the advertisement of an info/refs request, else the
        // answer to the request's body.
        const bool advertise = action == "/info/refs";
        const std::string service = advertise ? (push ? "receive-pack" : "upload-pack") : action.substr(5);
        const bool receive = service == "receive-pack" && !advertise;
        // The advertisement is read with GET, a service's answer sent with POST; the other method
        // is refused before git looks at anything, as git's HTTP backend refuses it.
        if (request.method != (advertise ? "GET" : "POST")) {
            reply.status = 405;
            reply.headers.emplace_back("Allow", advertise ? "GET, HEAD" : "POST");
            noCache(reply);
            return;
        }
        if (!advertise && request.Header("Content-Type") != "application/x-git-" + service + "-request") {
            reply.status = 415;
            reply.contentType = "text/plain";
            noCache(reply);
            reply.body = "Expected POST with Content-Type 'application/x-git-" + service +
                         "-request', but received '" + request.Header("Content-Type") + "' instead.\n";
            return;
        }
        std::vector<std::string> env = {ChildProcess::GitSearchPath(), "HOME=/nonexistent",
                                        "GIT_CONFIG_NOSYSTEM=1"};
        for (std::string& item : content.PushEnvironment(scope.AccountId(), model)) {
            env.push_back(std::move(item));
        }
        // The HTTP library has already inflated a gzip body, so the program reads plain bytes.
        const std::string gitProtocol = request.Header("Git-Protocol");
        if (request.HasHeader("Git-Protocol")) {
            env.push_back("GIT_PROTOCOL=" + gitProtocol);
        }
        if (service == "receive-pack") {
            // Who moved a ref, should the repository ever log it.
            env.push_back("GIT_COMMITTER_NAME=" + scope.Login());
            env.push_back("GIT_COMMITTER_EMAIL=" + scope.Login() + "@http." + request.remoteAddress);
        }
        std::vector<std::string> args = {service, "--stateless-rpc"};
        if (advertise) {
            args.emplace_back("--advertise-refs");
        }
        args.push_back(content.GroupFolder(scope.AccountId(), group.groupId) + "/" +
                       GitModelContent::RepositoryName(model.modelId));
        if (service == "upload-pack" && !advertise && (!request.bodyFile.empty() || request.body.empty())) {
            // A fetch's answer is as large as what it fetches: it goes out as git writes it.
            std::shared_ptr<ChildOutput> output =
                ChildOutput::Start(ChildProcess::Git(), args, env, request.bodyFile);
            if (!output || !output->Begin()) {
                throw ApiError(500, 0x500, "The git service could not answer.");
            }
            reply.SetStream(std::move(output), "application/x-git-upload-pack-result");
            noCache(reply);
            return;
        }
        const auto headsBefore = receive ? content.Heads(scope.AccountId(), model) : std::nullopt;
        const int version = protocolVersion(gitProtocol);
        // A push's advertisement is the refs with capabilities git gave before: no git run.
        const bool pushAdvertisement = advertise && service == "receive-pack";
        std::optional<std::string> answer =
            pushAdvertisement ? content.ReceivePackAdvertisement(scope.AccountId(), model, version)
                              : std::nullopt;
        // A push that adds no rows is taken without git when its outcome is plain from the request.
        if (receive) {
            answer = content.ReceiveWithoutGit(scope.AccountId(), model, request.body, request.bodyFile);
        }
        const bool taken = receive && answer;
        ChildResult r;
        if (!answer) {
            r = ChildProcess::Run(ChildProcess::Git(), args, env, request.body, request.bodyFile);
            if (!r.started || (!r.Ok() && r.out.empty())) {
                throw ApiError(500, 0x500, "The git service could not answer.");
            }
            if (pushAdvertisement && r.Ok()) {
                content.LearnReceivePackAdvertisement(scope.AccountId(), model, version, r.out);
            }
            answer = std::move(r.out);
        }
        reply.status = 200;
        reply.contentType = "application/x-git-" + service + (advertise ? "-advertisement" : "-result");
        noCache(reply);
        // A client of protocol version 0 or 1 is first told the service the answer is from.
        reply.body = advertise && version != 2
                         ? GitModelContent::PktLine("# service=git-" + service + "\n") + "0000" + *answer
                         : *answer;

        if (receive && (taken || r.Ok())) {
            // Proposals and disk usage follow what the repository now holds.
            // A listing git could not make changes no proposal record: an empty one would
            // read as every proposal gone.
            const auto heads = content.Branches(scope.AccountId(), model);
            store.Transaction([&] {
                if (heads) {
                    std::set<std::string> branches;
                    for (const GitModelContent::Branch& b : *heads) {
                        branches.insert(b.name);
                        // "master" is listed too: clients compare their main line with it.
                        store.PutProposal({model.modelId, b.name, b.sha1, b.time});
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
        if (receive) {
            content.PackWhenDue(scope.AccountId(), model);
        }
    });
    for (const char* method : {"GET", "POST"}) {
        router.Add(method, kPattern, Access::Caller, BodyKind::File, handler);
    }
}

} // namespace nimbra
