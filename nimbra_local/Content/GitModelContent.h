#pragma once
// Models whose bytes are git repositories: a bare repository per model, made empty (branch
// "master") when the model is created, at <root>/<account>/<group>/<model>.git. Proposals are its
// branches other than "master". With an object store, the model's terrain texture objects (keys
// under "/<account>/<group>/<model>/") count into its disk usage and go with it. The disk usage
// is the size of the repository's files and of the objects (a model without a repository, such
// as one from a fixture, keeps its recorded size, which the object routes keep up to date).
// Names from requests reach git only as checked ref names after "--".
//
// Called from the server's worker threads, several at once; git's own locks keep one repository
// consistent.

#include "nimbra_local/Content/ModelContent.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nimbra {

class ObjectStore;

class GitModelContent : public ModelContent
{
public:
    struct Branch
    {
        std::string name;
        std::string sha1;
        // Commit time of the branch head (seconds since 1970).
        int64_t time = 0;
        // The head commit's full message.
        std::string message;
        // The head commit's tree (Branches only).
        std::string tree;
    };

    // root: the folder of all repositories (made when missing); objects: the texture objects, or
    // null (not owned, outlives this).
    explicit GitModelContent(std::string root, ObjectStore* objects = nullptr);

    // Throws std::runtime_error when the repository cannot be made.
    void ModelCreated(const std::string& accountId, const ModelRecord& model) override;
    // Removes the repository and the texture objects; what cannot be removed stays behind.
    void ModelDeleted(const std::string& accountId, const ModelRecord& model) override;
    void ProposalDeleted(const std::string& accountId, const ModelRecord& model,
                         const std::string& proposal) override;
    int64_t MeasureModel(const std::string& accountId, const ModelRecord& model) override;

    // "<root>/<account>/<group>" and the repository's folder name "<model>.git".
    std::string GroupFolder(const std::string& accountId, int64_t groupId) const;
    static std::string RepositoryName(int64_t modelId);
    // "/<account>/<group>/<model>/", the start of the keys of the model's texture objects.
    static std::string ObjectPrefix(const std::string& accountId, const ModelRecord& model);
    bool Exists(const std::string& accountId, const ModelRecord& model) const;
    // The branches of the model's repository with their heads' messages and trees, in name order
    // (none when it does not exist); nothing when git could not list them. The heads' trees are
    // kept for ReceiveWithoutGit.
    std::optional<std::vector<Branch>> Branches(const std::string& accountId, const ModelRecord& model) const;
    // The branches' names and head ids only (no time, no message), in name order: read from the
    // ref files where each is a plain id, else from git like Branches.
    std::optional<std::vector<Branch>> Heads(const std::string& accountId, const ModelRecord& model) const;

    // The answer of "git receive-pack --advertise-refs" for the model's repository in the protocol
    // version asked for, made from its ref files without git once git's own answer for a repository
    // of the same configuration taught the capabilities (LearnReceivePackAdvertisement). Nothing
    // when they are not known yet or the ref files alone do not tell the answer (alternates, a
    // shallow history, hidden refs, a ref that is not a plain id).
    std::optional<std::string> ReceivePackAdvertisement(const std::string& accountId,
                                                        const ModelRecord& model, int protocolVersion) const;
    // Takes the capabilities from git's answer for the repository, when the answer made from the
    // ref files would have been the same bytes.
    void LearnReceivePackAdvertisement(const std::string& accountId, const ModelRecord& model,
                                       int protocolVersion, const std::string& answer);
    // One pkt-line of git's protocol: four hex digits of the length, then the text.
    static std::string PktLine(const std::string& text);

    // The environment a git child serving a push or fetch of the model's repository adds: branch
    // deletions refused, no history rewritten, and the hook that refuses symbolic links,
    // submodules and anything under the texture root ("Resources/TerrainTextures"), told whether
    // the repository is marked as checked at every push; glibc keeps freed memory for git's reuse.
    std::vector<std::string> PushEnvironment(const std::string& accountId, const ModelRecord& model) const;

    // Takes a push that adds no rows without git (see EmptyCommitReceive.h): git's answer when it
    // was taken; nothing when git must take it, and nothing was changed. body is the request's
    // body, or bodyFile the file that holds it.
    std::optional<std::string> ReceiveWithoutGit(const std::string& accountId, const ModelRecord& model,
                                                 const std::string& body, const std::string& bodyFile) const;

    // A name git takes as a branch and never as an option or a revision expression.
    static bool IsValidRefName(const std::string& name);

    // After a push: when git's own rule says the repository is due a pack (more loose objects
    // than gc.auto, more packs than gc.autoPackLimit; pushes do not start one here), "git gc
    // --auto" runs on a thread of the service's own, so that loose objects do not pile up over a
    // long run and no push waits for it. One pack at a time; the destructor waits for the one
    // running and drops those waiting.
    void PackWhenDue(const std::string& accountId, const ModelRecord& model);
    // Whether the repository is due a pack by that rule (loose objects estimated from one of the
    // 256 object folders, as git does).
    static bool IsPackDue(const std::string& repository);
    // Waits until no pack PackWhenDue started is running or waiting.
    void WaitForPacks();
    ~GitModelContent() override;

private:
    std::string repository(const std::string& accountId, const ModelRecord& model) const;
    // Keeps the heads' trees for ReceiveWithoutGit.
    void rememberTrees(const std::vector<Branch>& branches) const;
    // Whether ModelCreated marked the repository: every ref it holds passed the hook's check.
    static bool everyPushChecked(const std::string& repository);

    // What the receive-pack capabilities depend on besides the git program's configuration: the
    // repository's configuration file and the git program's time; nothing when it cannot be read,
    // names hidden refs or includes other files.
    std::optional<std::string> capabilityKey(const std::string& repository) const;
    // The advertisement from the ref files with the given capabilities; nothing as above.
    static std::optional<std::string> advertisement(const std::string& repository,
                                                    const std::string& capabilities, int protocolVersion);

    std::string m_root;
    ObjectStore* m_objects;
    // The trees of commits seen as branch heads, by commit id (an id names one content for ever).
    mutable std::mutex m_treesLock;
    mutable std::map<std::string, std::string> m_trees;
    mutable std::mutex m_capabilitiesLock;
    std::map<std::string, std::string> m_receiveCapabilities;
    // The repositories due a pack, in turn, and the thread that packs them (started with the
    // first).
    std::mutex m_packsLock;
    std::condition_variable m_packsWaiting;
    std::deque<std::string> m_packQueue;
    std::set<std::string> m_packing;
    bool m_stopPacking = false;
    std::thread m_packer;
};

} // namespace nimbra
