#include "nimbra_local/Content/GitModelContent.h"

#include "nimbra_local/Content/ChildProcess.h"
#include "nimbra_local/Content/EmptyCommitReceive.h"
#include "nimbra_local/Content/GitFiles.h"
#include "nimbra_local/Content/GitPushRequest.h"
#include "nimbra_local/Objects/ObjectStore.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace nimbra {

namespace {

// glibc hands the buffers git inflates and deltas into back to the system after every object,
// and a push of a few thousand objects then spends most of its time in page faults and brk;
// keeping freed memory makes index-pack several times faster.
const char* const kMallocSettings[] = {"MALLOC_TRIM_THRESHOLD_=268435456", "MALLOC_TOP_PAD_=67108864",
                                       "MALLOC_MMAP_THRESHOLD_=16777216"};

// The git children see only what they need: no user configuration, no terminal prompts.
std::vector<std::string> gitEnvironment()
{
    std::vector<std::string> env = {ChildProcess::GitSearchPath(), "GIT_CONFIG_NOSYSTEM=1",
                                    "HOME=/nonexistent", "GIT_TERMINAL_PROMPT=0"};
    env.insert(env.end(), std::begin(kMallocSettings), std::end(kMallocSettings));
    return env;
}

// An account id used as a folder name: hex digits only, so it can never leave the root.
bool isAccountFolder(const std::string& id)
{
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (const char c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Refuses a push whose new commits or branch heads hold a symbolic link, a submodule or any
// path under the texture root: a clone would make them in users' model folders, where a link
// leads texture clean-ups and uploads outside the model. Paths are compared without regard to
// case, as they are on the users' file systems.
// In a repository this service made (marked when it is made), every branch and tag came through
// this check, so whatever a head holds that its push did not add is known to be clean: the paths
// the push's own commits change, each against each of its parents, are all there is to look at.
// A repository without the mark, or a ref to something other than a commit, has its head's whole
// tree listed as well. The service tells the hook of the mark (NIMBRA_EVERY_PUSH_CHECKED).
// Every ref of the push is looked at in one pass (a push of a branch and its tag costs one walk,
// not one per ref); only a refused push goes through its refs one by one to name the bad ones.
// Anything that cannot be listed or looked at (a git run that fails, a ref to a blob, an awk that
// fails) is refused, never taken as clean.
// In a marked repository one walk of the new ids is tried first: it fails for an id that names no
// commit (nor a tag of one), and then, as for a bad path, the careful pass below decides.
const char* const kPreReceiveHook = R"hook(#!/bin/sh
zero=0000000000000000000000000000000000000000
whole=yes
[ "$NIMBRA_EVERY_PUSH_CHECKED" = 1 ] && whole=
# The paths to look at, listed on standard output: the whole trees of the ids in the first
# argument, then what the commits given after it (and not yet on the service) change.
listed() {
    trees=$1
    shift
    for id in $trees; do
        git ls-tree -r --full-tree "$id" || echo '!'
    done
    [ $# -gt 0 ] && { git log -m --root --raw --no-renames --no-abbrev --format= "$@" --not --all || echo '!'; }
}
# The first bad path of what listed prints, as a line for the message; "clean" when all is clean.
# Anything else refuses: nothing at all is what a failed or killed awk gives.
firstBad() {
    awk -F '	' '$0 == "!" { print "  the pushed commits cannot be listed"; bad = 1; exit }
    {
        n = split($1, f, " ");
        mode = substr(f[1], 1, 1) == ":" ? f[2] : f[1];
        path = $2; sub(/^"/, "", path); lower = tolower(path);
        if (mode == "120000" || mode == "160000") {
            print "  " path " is a symbolic link or a submodule"; bad = 1; exit
        }
        if (mode != "000000" && (lower == "resources" || lower == "resources/terraintextures" ||
                                 index(lower, "resources/terraintextures/") == 1)) {
            print "  " path " lies in Resources/TerrainTextures, which holds the stored textures"; bad = 1; exit
        }
    }
    END { if (!bad) print "clean" }'
}
# The updates as read (for the messages), and the new ids among them (as commits: git log passes
# over a tree or a blob it is given, but not over one that must be a commit).
updates=
news=
peels=
while read old new ref; do
    updates="$updates$old $new $ref
"
    [ -n "$new" ] && [ "$new" != "$zero" ] && news="$news $new" && peels="$peels $new^{commit}"
done
[ -z "$news" ] && exit 0
# A push that changes no path (an empty commit, a tag) needs no awk: git listed nothing to check.
if [ -z "$whole" ] && changes=$(git log -m --root --raw --no-renames --no-abbrev --format= $peels --not --all \
        2>/dev/null) && { [ -z "$changes" ] || [ "$(printf '%s\n' "$changes" | firstBad)" = clean ]; }; then
    exit 0
fi
# The commits the new ids name (a tag's peeled), and the ids that name none, whose whole tree is
# listed; in an unmarked repository every id's is.
commits=
trees=
peeled=$(printf '%s^{commit}\n' $news | git cat-file --batch-check='%(objectname)' 2>/dev/null) || {
    echo "The service cannot check the pushed refs." >&2
    exit 1
}
while read id state; do
    if [ "$state" = missing ]; then
        trees="$trees ${id%"^{commit}"}"
    elif [ -n "$id" ]; then
        commits="$commits $id"
    fi
done <<EOF
$peeled
EOF
[ -n "$whole" ] && trees=$news
[ "$(listed "$trees" $commits | firstBad)" = clean ] && exit 0
printf '%s\n' "$updates" | while read old new ref; do
    [ -z "$new" ] || [ "$new" = "$zero" ] && continue
    tree=$whole
    [ -z "$tree" ] && ! git rev-parse -q --verify "$new^{commit}" >/dev/null && tree=yes
    bad=$(listed "${tree:+$new}" "$new" | firstBad)
    if [ "$bad" != clean ]; then
        echo "The service refuses $ref: a model holds no symbolic links and nothing under" >&2
        echo "Resources/TerrainTextures." >&2
        echo "${bad:-  the pushed commits cannot be checked}" >&2
    fi
done
exit 1
)hook";

// ASCII letters in lower case, as git compares configuration section and key names.
std::string lowerCase(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The committer's time of a commit's content, as "%(committerdate:unix)" gives it; nothing when
// its committer line is not the plain "committer <who> <seconds> <zone>".
std::optional<int64_t> committerTime(const std::string& commit)
{
    const size_t headers = commit.find("\n\n");
    size_t at = commit.rfind("\ncommitter ", headers);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string line = commit.substr(at + 1, commit.find('\n', at + 1) - at - 1);
    const size_t email = line.rfind("> ");
    std::istringstream fields(email == std::string::npos ? std::string() : line.substr(email + 2));
    int64_t seconds = 0;
    std::string zone;
    std::string rest;
    if (!(fields >> seconds >> zone) || fields >> rest || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace

GitModelContent::GitModelContent(std::string root, ObjectStore* objects)
    : m_root(std::move(root)), m_objects(objects)
{
    fs::create_directories(m_root);
    // Account folders are hex digits, so the hooks folder never lies inside a served repository.
    const std::string hooks = m_root + "/.hooks";
    fs::create_directories(hooks);
    const std::string hook = hooks + "/pre-receive";
    {
        std::ofstream out(hook, std::ios::binary | std::ios::trunc);
        out << kPreReceiveHook;
        if (!out.flush()) {
            throw std::runtime_error("cannot write the git hook " + hook);
        }
    }
    fs::permissions(hook, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::string> GitModelContent::PushEnvironment(const std::string& accountId,
                                                          const ModelRecord& model) const
{
    // Given to every git child that serves a repository, so repositories made before a rule
    // existed keep it too. No "gc --auto" inside each push: it costs a program start per push;
    // the service packs a repository that is due after the push (PackWhenDue). A push's connectivity check
    // lists the refs of each alternate object store with a git run of its own; in a push's
    // quarantine the only alternate is the repository's own store, whose refs the check names
    // already (--all), so that listing is the empty output of "true" (fewer tips known can only
    // make the check walk more).
    std::vector<std::string> env = {"GIT_CONFIG_COUNT=5",
                                    "GIT_CONFIG_KEY_0=receive.denyDeletes",
                                    "GIT_CONFIG_VALUE_0=true",
                                    "GIT_CONFIG_KEY_1=receive.denyNonFastForwards",
                                    "GIT_CONFIG_VALUE_1=true",
                                    "GIT_CONFIG_KEY_2=core.hooksPath",
                                    "GIT_CONFIG_VALUE_2=" + m_root + "/.hooks",
                                    "GIT_CONFIG_KEY_3=receive.autogc",
                                    "GIT_CONFIG_VALUE_3=false",
                                    "GIT_CONFIG_KEY_4=core.alternateRefsCommand",
                                    "GIT_CONFIG_VALUE_4=true"};
    env.insert(env.end(), std::begin(kMallocSettings), std::end(kMallocSettings));
    if (isAccountFolder(accountId) && everyPushChecked(repository(accountId, model))) {
        env.emplace_back("NIMBRA_EVERY_PUSH_CHECKED=1");
    }
    return env;
}

bool GitModelContent::everyPushChecked(const std::string& repository)
{
    // Read from the configuration file as "git config" wrote the mark ("[nimbra]", then
    // "everyPushChecked = true"), without a git run per request; any other spelling reads as
    // unmarked, which costs the whole-tree check and nothing else.
    std::ifstream in(repository + "/config");
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find_first_not_of(" \t");
        const size_t last = line.find_last_not_of(" \t\r");
        line = first == std::string::npos ? std::string() : lowerCase(line.substr(first, last - first + 1));
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[nimbra]";
        } else if (inSection && line == "everypushchecked = true") {
            return true;
        }
    }
    return false;
}

GitModelContent::~GitModelContent()
{
    {
        const std::lock_guard<std::mutex> lock(m_packsLock);
        m_stopPacking = true;
    }
    m_packsWaiting.notify_all();
    if (m_packer.joinable()) {
        m_packer.join();
    }
}

bool GitModelContent::IsPackDue(const std::string& repository)
{
    // git's defaults (gc.auto 6700, gc.autoPackLimit 50): more than 6700 / 256 loose objects in
    // the folder "17", or more than 50 packs without a ".keep".
    const int looseLimit = (6700 + 255) / 256;
    std::error_code ec;
    int loose = 0;
    for (auto it = fs::directory_iterator(repository + "/objects/17", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 38 && name.find_first_not_of("0123456789abcdef") == std::string::npos &&
            ++loose > looseLimit) {
            return true;
        }
    }
    int packs = 0;
    ec.clear();
    const std::string packFolder = repository + "/objects/pack";
    for (auto it = fs::directory_iterator(packFolder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const fs::path path = it->path();
        if (path.extension() == ".pack" && !fs::exists(fs::path(path).replace_extension(".keep")) &&
            ++packs > 50) {
            return true;
        }
    }
    return false;
}

void GitModelContent::PackWhenDue(const std::string& accountId, const ModelRecord& model)
{
    if (!isAccountFolder(accountId)) {
        return;
    }
    const std::string path = repository(accountId, model);
    if (!IsPackDue(path)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_packsLock);
    if (m_stopPacking || !m_packing.insert(path).second) {
        return;
    }
    m_packQueue.push_back(path);
    m_packsWaiting.notify_one();
    if (m_packer.joinable()) {
        return;
    }
    const auto packer = [this] {
        std::unique_lock<std::mutex> lock(m_packsLock);
        for (;;) {
            m_packsWaiting.wait(lock, [this] { return m_stopPacking || !m_packQueue.empty(); });
            if (m_stopPacking) {
                return;
            }
            const std::string repository = m_packQueue.front();
            m_packQueue.pop_front();
            lock.unlock();
            // git's own locks keep a push that comes meanwhile safe; a pack that fails is tried
            // again after a later push. An exception (no memory for the child's output) must not
            // leave the thread: it would end the service, and the repository would stay marked
            // as packing, never packed again, with WaitForPacks waiting for it for ever.
            try {
                ChildProcess::Run(ChildProcess::Git(),
                                  {"-C", repository, "-c", "gc.autoDetach=false", "gc", "--auto", "--quiet"},
                                  gitEnvironment());
            } catch (...) {
            }
            lock.lock();
            m_packing.erase(repository);
            m_packsWaiting.notify_all();
        }
    };
    try {
        m_packer = std::thread(packer);
    } catch (...) {
        // No thread (none can be started now): the push stays done, the next one that finds the
        // repository due tries again.
        m_packQueue.clear();
        m_packing.clear();
        m_packsWaiting.notify_all();
    }
}

void GitModelContent::WaitForPacks()
{
    std::unique_lock<std::mutex> lock(m_packsLock);
    m_packsWaiting.wait(lock, [this] { return m_stopPacking || m_packing.empty(); });
}

std::string GitModelContent::GroupFolder(const std::string& accountId, int64_t groupId) const
{
    if (!isAccountFolder(accountId)) {
        throw std::runtime_error("not an account id");
    }
    return m_root + "/" + accountId + "/" + std::to_string(groupId);
}

std::string GitModelContent::RepositoryName(int64_t modelId)
{
    return std::to_string(modelId) + ".git";
}

std::string GitModelContent::ObjectPrefix(const std::string& accountId, const ModelRecord& model)
{
    return "/" + accountId + "/" + std::to_string(model.groupId) + "/" + std::to_string(model.modelId) + "/";
}

std::string GitModelContent::repository(const std::string& accountId, const ModelRecord& model) const
{
    return GroupFolder(accountId, model.groupId) + "/" + RepositoryName(model.modelId);
}

bool GitModelContent::Exists(const std::string& accountId, const ModelRecord& model) const
{
    return isAccountFolder(accountId) && fs::is_regular_file(repository(accountId, model) + "/HEAD");
}

void GitModelContent::ModelCreated(const std::string& accountId, const ModelRecord& model)
{
    const std::string path = repository(accountId, model);
    // A name published again into its group gets its old id back: nothing that the deleted
    // model may have left behind becomes part of the new one.
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        throw std::runtime_error("Cannot clear the repository of model " + std::to_string(model.modelId) +
                                 ": " + ec.message());
    }
    if (m_objects && isAccountFolder(accountId)) {
        m_objects->DeleteUnder(ObjectPrefix(accountId, model));
    }
    fs::create_directories(GroupFolder(accountId, model.groupId));
    const ChildResult r =
        ChildProcess::Run(ChildProcess::Git(),
                          {"init", "-q", "--bare", "--initial-branch=master", "--", path}, gitEnvironment());
    if (!r.Ok()) {
        throw std::runtime_error("Cannot make the repository of model " + std::to_string(model.modelId) +
                                 ": " + r.err);
    }
    // Pushes that rewrite history would lose other users' work; a deleted branch is a deleted
    // proposal, which only its REST route may do (it checks the role and the locks).
    ChildProcess::Run(ChildProcess::Git(), {"-C", path, "config", "receive.denyNonFastForwards", "true"},
                      gitEnvironment());
    ChildProcess::Run(ChildProcess::Git(), {"-C", path, "config", "receive.denyDeletes", "true"},
                      gitEnvironment());
    // Set while the repository is still empty, so from here on every ref it holds passed the
    // pre-receive check, which may then look at what each push adds only.
    ChildProcess::Run(ChildProcess::Git(), {"-C", path, "config", "nimbra.everyPushChecked", "true"},
                      gitEnvironment());
}

void GitModelContent::ModelDeleted(const std::string& accountId, const ModelRecord& model)
{
    std::error_code ec;
    fs::remove_all(repository(accountId, model), ec);
    if (m_objects && isAccountFolder(accountId)) {
        try {
            m_objects->DeleteUnder(ObjectPrefix(accountId, model));
        } catch (const std::exception&) {
            // The records are gone already: leftover objects are unreachable, never half a model.
        }
    }
}

void GitModelContent::ProposalDeleted(const std::string& accountId, const ModelRecord& model,
                                      const std::string& proposal)
{
    if (!IsValidRefName(proposal) || proposal == "master" || !Exists(accountId, model)) {
        return;
    }
    ChildProcess::Run(
        ChildProcess::Git(),
        {"-C", repository(accountId, model), "update-ref", "-d", "--", "refs/heads/" + proposal},
        gitEnvironment());
}

int64_t GitModelContent::MeasureModel(const std::string& accountId, const ModelRecord& model)
{
    if (!Exists(accountId, model)) {
        // A model from a fixture has no repository: its recorded size stands.
        return model.diskUsage;
    }
    std::error_code ec;
    int64_t total = 0;
    const std::string path = repository(accountId, model);
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            total += static_cast<int64_t>(it->file_size(ec));
        }
    }
    if (m_objects) {
        total += m_objects->SizeUnder(ObjectPrefix(accountId, model));
    }
    return total;
}

std::optional<std::vector<GitModelContent::Branch>> GitModelContent::Branches(const std::string& accountId,
                                                                              const ModelRecord& model) const
{
    std::vector<Branch> branches;
    if (!Exists(accountId, model)) {
        return branches;
    }
    // After a push of a few objects git keeps them loose: such heads are read without git.
    if (const auto heads = gitfiles::ReadRefs(repository(accountId, model), "heads/")) {
        for (const auto& [name, sha1] : *heads) {
            const std::optional<std::string> commit =
                gitfiles::ReadLooseCommit(repository(accountId, model), sha1);
            const std::optional<int64_t> time = commit ? committerTime(*commit) : std::nullopt;
            if (!time) {
                branches.clear();
                break;
            }
            const size_t body = commit->find("\n\n");
            branches.push_back({name, sha1, *time,
                                body == std::string::npos ? std::string() : commit->substr(body + 2),
                                CommitTree(*commit).value_or(std::string())});
        }
        if (branches.size() == heads->size()) {
            rememberTrees(branches);
            return branches;
        }
    }
    // Per branch a line "<id> <time> <ref> <size>", then the head commit's raw object of that
    // many bytes (its message may hold any byte) and a line end.
    const ChildResult r = ChildProcess::Run(
        ChildProcess::Git(),
        {"-C", repository(accountId, model), "for-each-ref",
         "--format=%(objectname) %(committerdate:unix) %(refname) %(raw:size)%0a%(raw)", "refs/heads/"},
        gitEnvironment());
    if (!r.Ok()) {
        return std::nullopt;
    }
    size_t at = 0;
    while (at < r.out.size()) {
        const size_t lineEnd = r.out.find('\n', at);
        if (lineEnd == std::string::npos) {
            return std::nullopt;
        }
        std::istringstream fields(r.out.substr(at, lineEnd - at));
        Branch b;
        std::string ref;
        size_t size = 0;
        if (!(fields >> b.sha1 >> b.time >> ref >> size) || size > r.out.size() - lineEnd - 1) {
            return std::nullopt;
        }
        const std::string raw = r.out.substr(lineEnd + 1, size);
        const size_t body = raw.find("\n\n");
        if (ref.rfind("refs/heads/", 0) == 0) {
            b.name = ref.substr(11);
            b.message = body == std::string::npos ? std::string() : raw.substr(body + 2);
            b.tree = CommitTree(raw).value_or(std::string());
            branches.push_back(b);
        }
        at = lineEnd + 1 + size + 1;
    }
    rememberTrees(branches);
    return branches;
}

void GitModelContent::rememberTrees(const std::vector<Branch>& branches) const
{
    const std::lock_guard<std::mutex> lock(m_treesLock);
    // Heads of the repositories pushed to lately: a long run does not grow it without end.
    if (m_trees.size() > 4096) {
        m_trees.clear();
    }
    for (const Branch& b : branches) {
        if (!b.tree.empty()) {
            m_trees[b.sha1] = b.tree;
        }
    }
}

std::optional<std::string> GitModelContent::ReceiveWithoutGit(const std::string& accountId,
                                                              const ModelRecord& model,
                                                              const std::string& body,
                                                              const std::string& bodyFile) const
{
    if (!Exists(accountId, model)) {
        return std::nullopt;
    }
    std::string text = body;
    if (!bodyFile.empty()) {
        // A push that adds no rows is a few hundred bytes: a larger one is git's.
        std::error_code ec;
        const auto size = fs::file_size(bodyFile, ec);
        std::ifstream in(bodyFile, std::ios::binary);
        if (ec || size > 65536 || !in) {
            return std::nullopt;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (text.size() > 65536) {
        return std::nullopt;
    }
    std::optional<GitPushRequest> push;
    try {
        push = GitPushRequest::Read(text);
    } catch (const std::runtime_error&) {
        // No digest to name the objects by: git reads the push.
    }
    if (!push) {
        return std::nullopt;
    }
    const std::string path = repository(accountId, model);
    return ReceiveEmptyCommit(
        path, *push, [this, &path](const std::string& commit) -> std::optional<std::string> {
            {
                const std::lock_guard<std::mutex> lock(m_treesLock);
                const auto known = m_trees.find(commit);
                if (known != m_trees.end()) {
                    return known->second;
                }
            }
            const std::optional<std::string> content = gitfiles::ReadLooseCommit(path, commit);
            return content ? CommitTree(*content) : std::nullopt;
        });
}

std::optional<std::vector<GitModelContent::Branch>> GitModelContent::Heads(const std::string& accountId,
                                                                           const ModelRecord& model) const
{
    if (!Exists(accountId, model)) {
        return std::vector<Branch>();
    }
    const std::optional<std::map<std::string, std::string>> heads =
        gitfiles::ReadRefs(repository(accountId, model), "heads/");
    if (!heads) {
        return Branches(accountId, model);
    }
    std::vector<Branch> branches;
    for (const auto& [name, sha1] : *heads) {
        Branch b;
        b.name = name;
        b.sha1 = sha1;
        branches.push_back(b);
    }
    return branches;
}

std::string GitModelContent::PktLine(const std::string& text)
{
    return gitfiles::PktLine(text);
}

std::optional<std::string> GitModelContent::capabilityKey(const std::string& repository) const
{
    std::ifstream in(repository + "/config", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string lower = lowerCase(key);
    std::error_code ec;
    const auto gitTime = fs::last_write_time(ChildProcess::Git(), ec);
    if (ec || lower.find("hiderefs") != std::string::npos || lower.find("include") != std::string::npos) {
        return std::nullopt;
    }
    return key + '\0' + std::to_string(gitTime.time_since_epoch().count());
}

std::optional<std::string> GitModelContent::advertisement(const std::string& repository,
                                                          const std::string& capabilities,
                                                          int protocolVersion)
{
    std::error_code ec;
    if (fs::exists(repository + "/objects/info/alternates", ec) || ec ||
        fs::exists(repository + "/shallow", ec) || ec) {
        return std::nullopt;
    }
    const std::optional<std::map<std::string, std::string>> refs = gitfiles::ReadRefs(repository, "");
    if (!refs) {
        return std::nullopt;
    }
    // As receive-pack writes it: every ref in name order, the capabilities after the first (or
    // after a null id when there is none), then a flush. It has no version 2: asked for that, it
    // answers in version 0. (A ref whose object is missing, which git would leave out, is listed:
    // only a damaged repository has one, and the connectivity check refuses a push that needs it.)
    std::string answer = protocolVersion == 1 ? PktLine("version 1\n") : std::string();
    bool first = true;
    for (const auto& [name, id] : *refs) {
        answer += PktLine(id + " refs/" + name +
                          (first ? std::string(1, '\0') + capabilities : std::string()) + "\n");
        first = false;
    }
    if (first) {
        answer +=
            PktLine(std::string(40, '0') + " capabilities^{}" + std::string(1, '\0') + capabilities + "\n");
    }
    return answer + "0000";
}

std::optional<std::string> GitModelContent::ReceivePackAdvertisement(const std::string& accountId,
                                                                     const ModelRecord& model,
                                                                     int protocolVersion) const
{
    if (!isAccountFolder(accountId)) {
        return std::nullopt;
    }
    const std::string path = repository(accountId, model);
    const std::optional<std::string> key = capabilityKey(path);
    if (!key) {
        return std::nullopt;
    }
    std::string capabilities;
    {
        std::lock_guard<std::mutex> lock(m_capabilitiesLock);
        const auto known = m_receiveCapabilities.find(*key);
        if (known == m_receiveCapabilities.end()) {
            return std::nullopt;
        }
        capabilities = known->second;
    }
    return advertisement(path, capabilities, protocolVersion);
}

void GitModelContent::LearnReceivePackAdvertisement(const std::string& accountId, const ModelRecord& model,
                                                    int protocolVersion, const std::string& answer)
{
    if (!isAccountFolder(accountId)) {
        return;
    }
    // The capabilities stand after the first line's null byte; ones that differ per answer (a
    // push certificate's nonce, a session id) are never taken.
    const size_t nul = answer.find('\0');
    const size_t end = nul == std::string::npos ? nul : answer.find('\n', nul);
    if (end == std::string::npos) {
        return;
    }
    const std::string capabilities = answer.substr(nul + 1, end - nul - 1);
    if (capabilities.find("push-cert") != std::string::npos ||
        capabilities.find("session-id") != std::string::npos) {
        return;
    }
    const std::string path = repository(accountId, model);
    const std::optional<std::string> key = capabilityKey(path);
    if (key && advertisement(path, capabilities, protocolVersion) == answer) {
        std::lock_guard<std::mutex> lock(m_capabilitiesLock);
        m_receiveCapabilities[*key] = capabilities;
    }
}

bool GitModelContent::IsValidRefName(const std::string& name)
{
    return gitfiles::IsValidRefName(name);
}

} // namespace nimbra
