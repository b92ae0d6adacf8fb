// A model repository's branches as the service reads them after a push (names, head ids, commit
// times and messages), held against git's own reading of the same refs and objects, whether the
// refs are loose or packed and the head commits loose or packed.

#include "nimbra_local/Content/GitModelContent.h"
#include "nimbra_local/Store/StoreRecords.h"

#include "support/ShellOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kAccount = "0123456789abcdef0123456789abcdef";

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class GitModelContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/gitcontent-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_model.modelId = 4;
        m_model.groupId = 7;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string git(const std::string& args) const
    {
        return ymrtest::ShellOutput("HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 git -c user.name=Abe -c "
                                    "user.email=abe@nimbra.test -C '" +
                                    m_repository + "' " + args);
    }

    // A commit of the empty tree on parent (none for a root commit) with message and committer time.
    std::string commit(const std::string& parent, const std::string& message, int64_t time) const
    {
        const std::string date = std::to_string(time) + " +0100";
        return trimmed(ymrtest::ShellOutput(
            "printf '%s' '" + message + "' | HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 " +
            "GIT_AUTHOR_NAME=Abe GIT_AUTHOR_EMAIL=abe@nimbra.test GIT_COMMITTER_NAME=Abe " +
            "GIT_COMMITTER_EMAIL=abe@nimbra.test GIT_AUTHOR_DATE='" + date + "' GIT_COMMITTER_DATE='" + date +
            "' git -C '" + m_repository + "' commit-tree " +
            (parent.empty() ? std::string() : "-p " + parent + " ") +
            "4b825dc642cb6eb9a060e54bf8d69288fbee4904"));
    }

    // git's reading: per branch its name, id, committer time and message, in name order.
    std::vector<nimbra::GitModelContent::Branch> gitsBranches() const
    {
        std::vector<nimbra::GitModelContent::Branch> branches;
        const std::string listing = git("for-each-ref --format='%(refname:strip=2) %(objectname) "
                                        "%(committerdate:unix)' refs/heads/");
        size_t at = 0;
        for (size_t end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = listing.substr(at, end - at);
            nimbra::GitModelContent::Branch b;
            b.name = line.substr(0, line.find(' '));
            b.sha1 = line.substr(b.name.size() + 1, 40);
            b.time = std::stoll(line.substr(b.name.size() + 42));
            const std::string raw = git("cat-file commit " + b.sha1);
            b.message = raw.substr(raw.find("\n\n") + 2);
            branches.push_back(b);
        }
        return branches;
    }

    fs::path m_dir;
    nimbra::ModelRecord m_model;
    std::string m_repository;
};

} // namespace

TEST_F(GitModelContentTest, BranchesAreReadAsGitReadsThemLooseOrPacked)
{
    nimbra::GitModelContent content((m_dir / "git").string());
    content.ModelCreated(kAccount, m_model);
    m_repository = content.GroupFolder(kAccount, m_model.groupId) + "/" +
                   nimbra::GitModelContent::RepositoryName(m_model.modelId);
    ASSERT_TRUE(content.Branches(kAccount, m_model).value().empty());

    const std::string first = commit("", "Roads\n\nfirst lines\n", 1700000000);
    const std::string second =
        commit(first, "abcdef0123456789abcdef0123456789abcdef01Lamps %0A\n", 1700000100);
    const std::string third = commit(first, "Night\n", 1700000200);
    git("update-ref refs/heads/master " + second);
    git("update-ref refs/heads/Night/view " + third);
    git("update-ref refs/heads/Night-view " + first);
    git("tag -a -m tagged Nimbra.t " + second);

    // Loose refs and objects, then packed refs, then packed objects too (no loose one left), then a
    // branch that is a symbolic ref.
    const std::vector<std::pair<const char*, std::string>> states = {
        {"loose", ""},
        {"packed refs", "pack-refs --all"},
        {"packed objects", "repack -a -d -q"},
        {"packed objects, loose refs", "update-ref refs/heads/Loose " + third},
        {"symbolic ref", "symbolic-ref refs/heads/Alias refs/heads/master"},
    };
    for (const auto& [state, step] : states) {
        SCOPED_TRACE(state);
        if (!step.empty()) {
            git(step);
        }
        if (std::string(state) == "packed objects") {
            git("prune-packed");
            ASSERT_FALSE(fs::exists(m_repository + "/objects/" + second.substr(0, 2))) << "still loose";
        }
        const std::vector<nimbra::GitModelContent::Branch> expected = gitsBranches();
        ASSERT_GE(expected.size(), 3u);
        const auto branches = content.Branches(kAccount, m_model);
        const auto heads = content.Heads(kAccount, m_model);
        ASSERT_TRUE(branches && heads);
        ASSERT_EQ(branches->size(), expected.size());
        ASSERT_EQ(heads->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*branches)[i].name, expected[i].name);
            EXPECT_EQ((*branches)[i].sha1, expected[i].sha1);
            EXPECT_EQ((*branches)[i].time, expected[i].time);
            EXPECT_EQ((*branches)[i].message, expected[i].message);
            EXPECT_EQ((*heads)[i].name, expected[i].name);
            EXPECT_EQ((*heads)[i].sha1, expected[i].sha1);
        }
    }
}

// Pushes leave their objects loose and start no pack of their own: a repository that git's rule
// finds due a pack (over gc.auto loose objects) is packed after the push, away from it, and is
// whole afterwards; one under the rule is not.
TEST_F(GitModelContentTest, ARepositoryDueAPackIsPackedAwayFromThePush)
{
    nimbra::GitModelContent content((m_dir / "git").string());
    content.ModelCreated(kAccount, m_model);
    m_repository = content.GroupFolder(kAccount, m_model.groupId) + "/" +
                   nimbra::GitModelContent::RepositoryName(m_model.modelId);
    const std::string head = commit("", "first\n", 1700000000);
    git("update-ref refs/heads/master " + head);
    EXPECT_FALSE(nimbra::GitModelContent::IsPackDue(m_repository));

    // 28 blobs named "17...", loose (git estimates the loose objects from that folder alone:
    // over 6700 / 256 there), in a commit of their own.
    std::string listing;
    int found = 0;
    for (int n = 0; found < 28; ++n) {
        const std::string text = std::to_string(n) + "\n";
        const std::string object = "blob " + std::to_string(text.size()) + '\0' + text;
        unsigned char raw[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(object.data()), object.size(), raw);
        if (raw[0] != 0x17) {
            continue;
        }
        const std::string id = trimmed(ymrtest::ShellOutput(
            "printf '%s\\n' " + std::to_string(n) + " | HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 git -C '" +
            m_repository + "' hash-object -w --stdin"));
        ASSERT_EQ(id.substr(0, 2), "17");
        listing += "100644 blob " + id + "\tf" + std::to_string(n) + "\n";
        ++found;
    }
    const std::string listFile = (m_dir / "listing").string();
    {
        std::ofstream out(listFile);
        out << listing;
    }
    const std::string tree = trimmed(git("mktree < '" + listFile + "'"));
    git("update-ref refs/heads/master " + trimmed(git("commit-tree -p " + head + " -m files " + tree)));
    ASSERT_TRUE(nimbra::GitModelContent::IsPackDue(m_repository));

    content.PackWhenDue(kAccount, m_model);
    content.WaitForPacks();
    EXPECT_FALSE(nimbra::GitModelContent::IsPackDue(m_repository));
    const std::string counts = git("count-objects -v");
    const size_t inPack = counts.find("in-pack: ");
    ASSERT_NE(inPack, std::string::npos) << counts;
    EXPECT_GE(std::stoll(counts.substr(inPack + 9)), 30) << counts;
    EXPECT_EQ(git("fsck --no-progress --no-dangling"), "");
}

// The refs are read as git reads them, the loose ones before packed-refs: a pack of the refs (the
// service's own gc after a push) writes packed-refs first and then deletes the loose refs it
// packed, so a reader that took packed-refs before the pack and listed the loose refs after it
// would lose every ref packed meanwhile (and the proposals of those branches with them). Here
// packed-refs is a pipe, whose open waits for the reader: the pack completes at the moment the
// reader opens it.
TEST_F(GitModelContentTest, RefsPackedWhileTheyAreReadAreAllSeen)
{
    nimbra::GitModelContent content((m_dir / "git").string());
    content.ModelCreated(kAccount, m_model);
    m_repository = content.GroupFolder(kAccount, m_model.groupId) + "/" +
                   nimbra::GitModelContent::RepositoryName(m_model.modelId);
    const std::string first = commit("", "Roads\n", 1700000000);
    git("update-ref refs/heads/master " + first);
    git("update-ref refs/heads/Night " + first);
    const std::string packed = m_repository + "/packed-refs";
    fs::remove(packed);
    ASSERT_EQ(::mkfifo(packed.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    // The packed-refs the reader finds when it opens the file (the one from before the pack:
    // without Night), and then the pack's end: the loose Night is gone.
    std::thread pack([&] {
        const int fd = ::open(packed.c_str(), O_WRONLY | O_CLOEXEC);
        const std::string before =
            "# pack-refs with: peeled fully-peeled sorted \n" + first + " refs/heads/master\n";
        EXPECT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
        EXPECT_EQ(::unlink((m_repository + "/refs/heads/Night").c_str()), 0);
        ::close(fd);
    });
    const auto heads = content.Heads(kAccount, m_model);
    // Lets the pack end should the reader never have opened packed-refs.
    const int unblock = ::open(packed.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    pack.join();
    ::close(unblock);
    ASSERT_TRUE(heads);
    ASSERT_EQ(heads->size(), 2u);
    EXPECT_EQ((*heads)[0].name, "Night");
    EXPECT_EQ((*heads)[1].name, "master");
    EXPECT_EQ((*heads)[0].sha1, first);
    EXPECT_EQ((*heads)[1].sha1, first);
}
