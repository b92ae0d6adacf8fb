// A push that adds no rows (a branch's empty commit, with or without its tag) taken without git:
// held against git's receive-pack answering the same request on a copy of the repository (the
// same answer, refs and object files), and every request or repository it is not for left to git
// with nothing changed.

#include "nimbra_local/Content/GitModelContent.h"
#include "nimbra_local/Content/GitPushRequest.h"
#include "nimbra_local/Store/StoreRecords.h"

#include "support/ShellOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kPushAccount = "0123456789abcdef0123456789abcdef";
// Git writes forty zeros for "no object"; as the old id of an update it asks for the ref to be
// created.
const std::string kNoId(40, '0');

// Cuts the newline that git prints after an id. Text without a newline comes back whole, since
// substr accepts npos as a length.
std::string firstLineOf(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Frames text as git's pkt-line: four hex digits of length, which count themselves, then the text.
// "abc" becomes "0007abc". Four digits reach 65535, so the text must stay within 65531 bytes.
std::string pktOf(const std::string& text)
{
    char length[5];
    std::snprintf(length, sizeof length, "%04zx", text.size() + 4);
    return length + text;
}

// Reads in binary, since object files are compressed data. A file that cannot be opened gives an
// empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test a fresh folder with two repositories: the service's, made by GitModelContent,
// and a client's that has pushed one commit to it. Tests make commits, tags and packs in the
// client, wrap them into a push body and hand that to the service, so new objects reach the
// service through the body alone.
class EmptyCommitReceiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/emptypush-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_model.modelId = 4;
        m_model.groupId = 7;
        m_content = std::make_unique<nimbra::GitModelContent>((m_dir / "git").string());
        // Has to come before the first push, which needs the repository to be there.
        m_content->ModelCreated(kPushAccount, m_model);
        m_repository = m_content->GroupFolder(kPushAccount, m_model.groupId) + "/" +
                       nimbra::GitModelContent::RepositoryName(m_model.modelId);
        // A client with two rows in folders, pushed: the service's head is loose, as after a push.
        m_client = (m_dir / "client").string();
        // The branch is named outright because git's default name depends on version and settings,
        // and the tests push refs/heads/master.
        client("init -q -b master '" + m_client + "'");
        ymrtest::ShellOutput("mkdir -p '" + m_client + "/rows/a' && echo one > '" + m_client +
                             "/rows/a/1' && echo two > '" + m_client + "/rows/2'");
        client("-C '" + m_client + "' add -A");
        client("-C '" + m_client + "' commit -q -m rows");
        client("-C '" + m_client + "' push -q '" + m_repository + "' master");
        m_head = firstLineOf(client("-C '" + m_client + "' rev-parse HEAD"));
        // A commit is empty when it has its parent's tree, so passing this id to commit() on top
        // of the head makes one that changes no file.
        m_tree = firstLineOf(client("-C '" + m_client + "' rev-parse HEAD^{tree}"));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs git for the client. The missing HOME and the switched-off system configuration keep the
    // machine's own settings out, and the fixed names let git commit without a configured user.
    // Which repository is meant is part of args, as init runs before there is one.
    static std::string client(const std::string& args)
    {
        return ymrtest::ShellOutput(
            "HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=Abe GIT_AUTHOR_EMAIL=abe@nimbra.test "
            "GIT_COMMITTER_NAME=Abe GIT_COMMITTER_EMAIL=abe@nimbra.test git " +
            args);
    }
    std::string service(const std::string& args) const
    {
        return ymrtest::ShellOutput("HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 git -C '" + m_repository + "' " +
                                    args);
    }

    // A commit of the client on parents (ids, blank-separated) with tree.
    std::string commit(const std::string& tree, const std::string& parents, const std::string& message) const
    {
        std::string args;
        // An id is 40 characters and a blank follows it, so ids start at 0, 41, 82 and so on. An
        // empty string skips the loop and gives a commit without parents.
        for (size_t at = 0; at < parents.size(); at += 41) {
            args += " -p " + parents.substr(at, 40);
        }
        return firstLineOf(
            client("-C '" + m_client + "' commit-tree " + tree + args + " -m '" + message + "'"));
    }
    // A tag of the client on target; its id.
    std::string tag(const std::string& name, const std::string& target) const
    {
        // With -a the tag is an object of its own, so rev-parse returns the tag object's id and
        // not the commit's; -f lets a name be used again.
        client("-C '" + m_client + "' tag -f -a -m published " + name + " " + target);
        return firstLineOf(client("-C '" + m_client + "' rev-parse refs/tags/" + name));
    }
    // A pack of the objects (ids, blank-separated) as git's push writes one.
    std::string pack(const std::string& ids) const
    {
        // Without --revs, pack-objects packs just the ids listed and does not follow them to trees
        // or parents. The pack of an empty commit therefore holds one object, or two with its tag.
        return client("-C '" + m_client + "' pack-objects -q --stdout <<EOF\n" + ids + "\nEOF\n");
    }

    // git's receive-pack answering the body on a copy of the repository, with the service's push
    // environment and hook.
    std::string gitAnswer(const std::string& copy, const std::string& body) const
    {
        const std::string file = (m_dir / "body").string();
        // The body contains zero bytes and cannot travel on a command line. The temporary stream
        // closes at the end of this statement, so the file is complete before git reads it.
        std::ofstream(file, std::ios::binary) << body;
        // env -i clears the environment, so git sees just PATH, these settings and what
        // PushEnvironment lists.
        std::string env = "env -i PATH=\"$PATH\" HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1";
        for (const std::string& item : m_content->PushEnvironment(kPushAccount, m_model)) {
            env += " '" + item + "'";
        }
        // With --stateless-rpc receive-pack reads one request and answers it without first listing
        // its refs, so the output can be compared directly with ReceiveWithoutGit's answer.
        return ymrtest::ShellOutput(env + " git receive-pack --stateless-rpc '" + copy + "' < '" + file +
                                    "'");
    }

    // for-each-ref sorts by ref name, so equal refs give equal text and two repositories can be
    // compared as strings.
    std::string refs(const std::string& repository) const
    {
        return ymrtest::ShellOutput("HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 git -C '" + repository +
                                    "' for-each-ref --format='%(objectname) %(refname)'");
    }
    // Git stores a loose object under the first two digits of its id, in a file named by the other
    // 38. These are the compressed bytes, so comparing them checks the compression as well as the
    // content.
    std::string looseObject(const std::string& repository, const std::string& id) const
    {
        return fileBytes(repository + "/objects/" + id.substr(0, 2) + "/" + id.substr(2));
    }

    fs::path m_dir;
    nimbra::ModelRecord m_model;
    std::unique_ptr<nimbra::GitModelContent> m_content;
    std::string m_repository;
    std::string m_client;
    // The commit that SetUp pushed; it stays the same when a test moves the service's master.
    std::string m_head;
    std::string m_tree;
};

} // namespace

// With and without the tag, the head commit loose or packed (its tree then known from the
// branches read after the push that made it): the same answer, refs and object files as git's.
TEST_F(EmptyCommitReceiveTest, AnEmptyCommitIsTakenAsGitTakesIt)
{
    // Pairs of tagged and packed head. The rounds share one repository and each builds on the
    // commit the one before left as master; m_tree stays right throughout because none of them
    // changes a file.
    const std::vector<std::pair<bool, bool>> cases = {{true, false}, {false, false}, {true, true}};
    int round = 0;
    for (const auto& [tagged, packedHead] : cases) {
        SCOPED_TRACE(std::string(tagged ? "tagged" : "untagged") + (packedHead ? ", packed head" : ""));
        const std::string head = firstLineOf(service("rev-parse master"));
        if (packedHead) {
            // Puts the objects into one pack and removes the loose copies, so the head commit can
            // no longer be read as a loose file. The Branches call below must come after this, as
            // it is what makes the head's tree known.
            service("repack -a -d -q");
            service("prune-packed");
            ASSERT_FALSE(fs::exists(m_repository + "/objects/" + head.substr(0, 2) + "/" + head.substr(2)));
            ASSERT_TRUE(m_content->Branches(kPushAccount, m_model));
        }
        const std::string empty = commit(m_tree, head, "synchronised " + std::to_string(round));
        // A zero byte parts the first update from the capabilities; later updates, such as the
        // tag's, carry none. The byte is built with a count because a literal "\0" would convert
        // to an empty string.
        std::string body = pktOf(head + " " + empty + " refs/heads/master" + std::string(1, '\0') +
                                 "report-status agent=ymr\n");
        std::string ids = empty;
        std::string tagId;
        if (tagged) {
            tagId = tag("Nimbra.t" + std::to_string(round), empty);
            body += pktOf(kNoId + " " + tagId + " refs/tags/Nimbra.t" + std::to_string(round) + "\n");
            ids += "\n" + tagId;
        }
        body += "0000" + pack(ids);
        ++round;

        // The copy must be made before our own receive changes the repository, so that git answers
        // the same request from the same starting state.
        const std::string copy = (m_dir / ("copy" + std::to_string(round))).string();
        fs::copy(m_repository, copy, fs::copy_options::recursive);
        const std::optional<std::string> ours = m_content->ReceiveWithoutGit(kPushAccount, m_model, body, "");
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, gitAnswer(copy, body));
        EXPECT_EQ(refs(m_repository), refs(copy));
        EXPECT_EQ(firstLineOf(service("rev-parse master")), empty);
        EXPECT_EQ(looseObject(m_repository, empty), looseObject(copy, empty));
        if (tagged) {
            EXPECT_EQ(looseObject(m_repository, tagId), looseObject(copy, tagId));
        }
        // Standard error is joined in, so a warning fails the check as well as an error; no output
        // means fsck found nothing to report.
        EXPECT_EQ(service("fsck --strict --no-progress --no-dangling 2>&1"), "");
        // A lock left behind would block the next update of the branch.
        EXPECT_FALSE(fs::exists(m_repository + "/refs/heads/master.lock"));
    }
    // The request from a file, as the route takes a push's body.
    const std::string head = firstLineOf(service("rev-parse master"));
    const std::string empty = commit(m_tree, head, "from a file");
    const std::string file = (m_dir / "request").string();
    std::ofstream(file, std::ios::binary)
        << pktOf(head + " " + empty + " refs/heads/master" + std::string(1, '\0') + "report-status\n") +
               "0000" + pack(empty);
    // Here the body argument is empty and the last argument names the file, the reverse of the
    // calls above.
    EXPECT_TRUE(m_content->ReceiveWithoutGit(kPushAccount, m_model, "", file));
    EXPECT_EQ(firstLineOf(service("rev-parse master")), empty);
}

// Every push of another shape, client or repository is left to git, with nothing changed.
TEST_F(EmptyCommitReceiveTest, EverythingElseIsLeftToGitUntouched)
{
    const std::string head = m_head;
    // A commit with the right tree but no parent, so it shares no history with the service's head.
    const std::string parent = commit(m_tree, "", "elsewhere");
    const std::string emptyCommit = commit(m_tree, head, "empty");
    const std::string tagId = tag("Nimbra.e", emptyCommit);
    // The tree of the rows folder is a valid tree but not the head's, so a commit with it changes
    // the content.
    const std::string changedTree = firstLineOf(client("-C '" + m_client + "' rev-parse HEAD:rows"));
    const std::string changed = commit(changedTree, head, "changed");
    const std::string merge = commit(m_tree, head + " " + parent, "merge");
    const std::string orphan = commit(m_tree, parent, "on another parent");
    const std::string headTag = tag("Nimbra.h", head);
    const std::string blob = firstLineOf(client("-C '" + m_client + "' rev-parse HEAD:rows/2"));
    // Builds a push body from its parts so that a case can alter one of them. An empty tagRef
    // leaves out the tag's line, and ids lists what goes into the pack independently of what the
    // refs name.
    const auto request = [&](const std::string& old, const std::string& commitId, const std::string& caps,
                             const std::string& tagRef, const std::string& tagObject,
                             const std::string& ids) {
        std::string body =
            pktOf(old + " " + commitId + " refs/heads/master" + std::string(1, '\0') + caps + "\n");
        if (!tagRef.empty()) {
            body += pktOf(kNoId + " " + tagObject + " " + tagRef + "\n");
        }
        return body + "0000" + pack(ids);
    };
    const std::string plain =
        request(head, emptyCommit, "report-status", "refs/tags/Nimbra.e", tagId, emptyCommit + "\n" + tagId);
    std::string damaged = plain;
    // A pack ends with a 20-byte checksum over what precedes it. Flipping one bit of its last byte
    // leaves the length and the objects intact, so just the checksum tells.
    damaged[damaged.size() - 1] ^= 1;

    struct Case
    {
        const char* what;
        std::string body;
        std::function<void()> prepare;
    };
    // Some cases alter the request and leave prepare null; the others send the plain request and
    // alter the repository first. Nimbra.e/x is refused beside an existing Nimbra.e because git
    // cannot hold one name as both a ref and a folder of refs. The cut pack loses 30 bytes, its
    // 20-byte checksum and 10 more.
    const std::vector<Case> cases = {
        {"a commit that changes the tree", request(head, changed, "report-status", "", "", changed), nullptr},
        {"a merge", request(head, merge, "report-status", "", "", merge), nullptr},
        {"a commit on another parent", request(head, orphan, "report-status", "", "", orphan), nullptr},
        {"an old id that is not the head", request(parent, emptyCommit, "report-status", "", "", emptyCommit),
         nullptr},
        {"a tag of another commit",
         request(head, emptyCommit, "report-status", "refs/tags/Nimbra.h", headTag,
                 emptyCommit + "\n" + headTag),
         nullptr},
        {"a tag that is there", plain, [&] { service("tag Nimbra.e " + head); }},
        {"a tag under an existing tag's name",
         request(head, emptyCommit, "report-status", "refs/tags/Nimbra.e/x", tagId,
                 emptyCommit + "\n" + tagId),
         [&] { service("tag Nimbra.e " + head); }},
        {"an object more than the refs name",
         request(head, emptyCommit, "report-status", "", "", emptyCommit + "\n" + blob), nullptr},
        {"a side band", request(head, emptyCommit, "report-status side-band-64k", "", "", emptyCommit),
         nullptr},
        {"report-status-v2", request(head, emptyCommit, "report-status-v2", "", "", emptyCommit), nullptr},
        {"no report", request(head, emptyCommit, "", "", "", emptyCommit), nullptr},
        {"a damaged pack", damaged, nullptr},
        {"a cut pack", plain.substr(0, plain.size() - 30), nullptr},
        {"an unmarked repository", plain, [&] { service("config --unset nimbra.everyPushChecked"); }},
        {"another setting", plain, [&] { service("config receive.fsckObjects true"); }},
        {"a reflog of the branch", plain,
         [&] {
             fs::create_directories(m_repository + "/logs/refs/heads");
             // An empty file is enough: that the reflog exists is what matters, not what it holds.
             std::ofstream(m_repository + "/logs/refs/heads/master") << "";
         }},
        {"a branch lock held", plain, [&] { std::ofstream(m_repository + "/refs/heads/master.lock") << ""; }},
        {"a head whose tree is not known", plain,
         [&] {
             // The same repacking as in the test above, but no Branches call follows and the
             // service object is new, so nothing has told it the tree of the packed head.
             service("repack -a -d -q");
             service("prune-packed");
         }},
    };
    // Taken before the loop, because prepare changes refs, configuration and files that the next
    // case must not inherit.
    const std::string pristine = (m_dir / "pristine").string();
    fs::copy(m_repository, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_repository);
        fs::copy(pristine, m_repository, fs::copy_options::recursive);
        // A new service: nothing learnt from an earlier case.
        m_content = std::make_unique<nimbra::GitModelContent>((m_dir / "git").string());
        if (c.prepare) {
            c.prepare();
        }
        // Read after prepare, so a tag it adds belongs to the expected state.
        const std::string before = refs(m_repository);
        EXPECT_FALSE(m_content->ReceiveWithoutGit(kPushAccount, m_model, c.body, ""));
        EXPECT_EQ(refs(m_repository), before);
        // A refusal must also leave no new object file, not just unchanged refs.
        EXPECT_FALSE(
            fs::exists(m_repository + "/objects/" + emptyCommit.substr(0, 2) + "/" + emptyCommit.substr(2)));
    }
    // The same request in the repository as it was is taken.
    fs::remove_all(m_repository);
    fs::copy(pristine, m_repository, fs::copy_options::recursive);
    // Shows that the refusals come from what each case altered: if the plain request were refused
    // for some other reason, the cases that merely prepare the repository would pass without
    // testing anything.
    EXPECT_TRUE(m_content->ReceiveWithoutGit(kPushAccount, m_model, plain, ""));
}

// The request reader takes git's own push requests apart and refuses what it is not sure of.
TEST_F(EmptyCommitReceiveTest, PushRequestsAreReadStrictly)
{
    const std::string empty = commit(m_tree, m_head, "empty");
    const std::string packed = pack(empty);
    const std::string update = m_head + " " + empty + " refs/heads/master";
    // The capabilities must come back split at blanks, without the zero byte before them or the
    // newline after them.
    const auto read = nimbra::GitPushRequest::Read(
        pktOf(update + std::string(1, '\0') + "report-status quiet\n") + "0000" + packed);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->updates.size(), 1u);
    EXPECT_EQ(read->updates[0].oldId, m_head);
    EXPECT_EQ(read->updates[0].newId, empty);
    EXPECT_EQ(read->updates[0].ref, "refs/heads/master");
    EXPECT_EQ(read->capabilities, (std::vector<std::string>{"report-status", "quiet"}));
    ASSERT_EQ(read->objects.size(), 1u);
    EXPECT_EQ(read->objects[0].type, "commit");
    // A pack entry stores a type and data but no id, so the reader has to work the id out from the
    // content.
    EXPECT_EQ(read->objects[0].id, empty);
    // cat-file prints the commit without the type and size header that git hashes with it, and
    // that bare form is what content must hold.
    EXPECT_EQ(read->objects[0].content, client("-C '" + m_client + "' cat-file commit " + empty));

    const std::string caps = std::string(1, '\0') + "report-status\n";
    // A delta: the second of two similar blobs, packed by git against the first.
    std::string big;
    // Two long texts that differ by one line give git good reason to store one blob as a delta
    // against the other.
    for (int i = 0; i < 2000; ++i) {
        big += "row " + std::to_string(i) + "\n";
    }
    std::ofstream(m_dir / "big1") << big;
    std::ofstream(m_dir / "big2") << big << "one more\n";
    // hash-object -w stores both files as blobs and prints one id per line. The last newline is
    // cut off below because pack() adds its own.
    const std::string blobs = client("-C '" + m_client + "' hash-object -w '" + (m_dir / "big1").string() +
                                     "' '" + (m_dir / "big2").string() + "'");
    const std::string deltas = pack(blobs.substr(0, blobs.size() - 1));
    // Each body departs from a well-formed request in one place or carries the delta pack. Without
    // the flush, the letters PACK stand where the next length is due, and they are not four hex
    // digits. The capitals case keeps the old id, the first 40 characters of update, and replaces
    // the new one.
    for (const auto& [what, body] : std::vector<std::pair<const char*, std::string>>{
             {"a shallow line first",
              pktOf("shallow " + m_head + "\n") + pktOf(update + caps) + "0000" + packed},
             {"no flush", pktOf(update + caps) + packed},
             {"no pack", pktOf(update + caps) + "0000"},
             {"an update without its ref", pktOf(m_head + " " + empty + caps) + "0000" + packed},
             {"an id in capitals",
              pktOf(update.substr(0, 40) + " " + std::string(40, 'A') + " refs/heads/x" + caps) + "0000" +
                  packed},
             {"bytes after the pack", pktOf(update + caps) + "0000" + packed + "x"},
             {"a delta", pktOf(update + caps) + "0000" + deltas},
         }) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(nimbra::GitPushRequest::Read(body));
    }
}
