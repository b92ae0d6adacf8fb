// The fetch, push and reset operations on a model's repository with a shared remote and a second
// copy of the model: what they change, what they report, and the branch they leave current.
#include "support/ModelCopy.h"

#include "YMR_Git/DiffStat.h"
#include "service_plugin/Frame/MessageHandler.h"
#include "service_plugin/Operations/Git/OpFetchModel.h"
#include "service_plugin/Operations/Git/OpPushModel.h"
#include "service_plugin/Operations/Git/OpResetModelPublishStatus.h"
#include "service_plugin/Operations/Git/QuickPush.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSourceLocation>
#include <QTemporaryDir>
#include <QUrl>

using ymrtest::ModelCopy;
using ymrtest::runGit;

namespace {

// Keeps what the operations forward, with its level.
class RecordingHandler : public kvo::MessageHandler
{
public:
    QStringList texts;
    QList<QtMsgType> levels;

protected:
    void handleMessage(QtMsgType type, const QString& text, const QUrl&, const QSourceLocation&) override
    {
        // Both lists grow in the same call, so the level at an index belongs to the text at that
        // index.
        levels << type;
        texts << text;
    }
};

class GitOperationsTest : public ::testing::Test
{
protected:
    // The order matters: a commits ten buildings and pushes them before b is cloned, so both
    // copies start from the same history and the row ids in base are valid in either one. A clone
    // made before the push would have no model to open.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        remote = dir.filePath("remote.git");
        // Naming the branch keeps the tests independent of the default branch set in the machine's
        // git configuration.
        runGit(dir.path(), {"init", "-q", "--bare", "-b", "master", remote});
        QDir(dir.path()).mkdir("a");
        QDir(dir.path()).mkdir("b");
        a = std::make_shared<ModelCopy>(dir.filePath("a"));
        ASSERT_TRUE(a->Create());
        base = a->AddBuildings(10, "Base");
        ASSERT_TRUE(a->Repo().Commit(L"Model"));
        // This call reports success as 0, unlike the calls around it, which return true.
        ASSERT_EQ(a->Repo().AddRemote(kvo::fromQ(remote).c_str(), L"origin"), 0);
        ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master"));
        b = std::make_shared<ModelCopy>(dir.filePath("b"));
        ASSERT_TRUE(b->CloneFrom(remote));
    }

    // The model database of a copy as the operations take it (not owned here).
    static std::shared_ptr<kvo::Database> database(ModelCopy& copy)
    {
        // The database is a member of the ModelCopy, so the deleter does nothing. A normal
        // shared_ptr would delete memory it does not own. The copy has to outlive the operation
        // that is given this pointer.
        return std::shared_ptr<kvo::Database>(&copy.db, [](kvo::Database*) {});
    }

    // The caller passes the operation in, because the error code, the statistics and the branch
    // list are read from it after the run.
    bool fetch(ModelCopy& copy, kvo::OpFetchModel& op)
    {
        op.Initialize(nullptr, database(copy), handler);
        return op.Execute();
    }

    // The folder that git is run in for a copy: for "b" it is b/Town.files below the temporary
    // folder.
    QString files(const char* copy) const { return dir.filePath(QString(copy) + "/Town.files"); }

    // Declared before the copies, so it is destroyed after them and the folder is removed once
    // their databases are gone.
    QTemporaryDir dir;
    QString remote;
    std::shared_ptr<ModelCopy> a;
    std::shared_ptr<ModelCopy> b;
    std::vector<std::string> base;
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
};

} // namespace

TEST_F(GitOperationsTest, WithoutADatabaseNothingRuns)
{
    kvo::OpFetchModel fetchOp;
    kvo::OpPushModel pushOp;
    kvo::OpResetModelPublishStatus resetOp;
    // The three operations are driven through their common base, since the refusal has to be the
    // same for each: 0x101 with its message, nothing running afterwards, and no text sent to the
    // handler. The status is 1 before the first run and stays 1, while a successful run brings it
    // to 0.
    for (kvo::GitOperation* op : std::initializer_list<kvo::GitOperation*>{&fetchOp, &pushOp, &resetOp}) {
        op->Initialize(nullptr, nullptr, handler);
        EXPECT_EQ(op->GetHttpStatus(), 1);
        EXPECT_FALSE(op->Execute());
        EXPECT_EQ(op->GetErrorCode(), 0x101);
        EXPECT_EQ(op->GetErrorMessage(), "The model database is not specified");
        EXPECT_EQ(op->GetHttpStatus(), 1);
        EXPECT_FALSE(op->IsRunning());
    }
    EXPECT_TRUE(handler->texts.isEmpty());
}

TEST_F(GitOperationsTest, FetchMergesTheRemoteIntoTheCurrentBranchAndLeavesOthersAlone)
{
    // b has a proposal of its own that the remote does not know.
    ASSERT_TRUE(b->Repo().CreateBranch(L"P1", false));
    a->AddBuildings(5, "From A");
    a->Rename(base[0], "Changed by A");
    ASSERT_TRUE(a->Repo().Commit(L"A"));
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master"));
    b->Remove(base[9]); // pending, committed by the fetch

    kvo::OpFetchModel op;
    // Taken before the run so that the pointers can be compared after it. A caller that still
    // holds an earlier result does not see it change under a later run.
    const auto statsBefore = op.GetDiffStat();
    ASSERT_TRUE(fetch(*b, op)) << op.GetErrorMessage().toStdString();
    EXPECT_EQ(op.GetErrorCode(), 0);
    EXPECT_EQ(op.GetHttpStatus(), 0);
    EXPECT_EQ(op.GetErrorMessage(), ">>> Successfully got updates!");
    // These are the changes that a has pushed: five new rows and one renamed row.
    EXPECT_EQ(op.GetDiffStat()->RowCount(kvo::RowChange::Added), 5u);
    EXPECT_EQ(op.GetDiffStat()->RowCount(kvo::RowChange::Changed), 1u);
    // P1 is missing from the list because the remote has no such branch.
    EXPECT_EQ(*op.GetFetchedBranches(), std::vector<std::wstring>{L"master"});
    EXPECT_NE(op.GetDiffStat(), statsBefore) << "each run gets new result objects";
    // 10 rows to begin with, 5 added by a and 1 removed by b make 14, so the merge has kept the
    // changes of both sides.
    EXPECT_EQ(b->Buildings().size(), 14u);
    EXPECT_NE(b->Buildings().at(base[0]).find("Changed by A"), std::string::npos);

    EXPECT_EQ(runGit(files("b"), {"branch", "--show-current"}), "master");
    // The format prints the parent hashes separated by spaces, so one space means two parents. A
    // fast-forward would leave a commit with a single parent.
    EXPECT_EQ(runGit(files("b"), {"log", "-1", "--format=%p", "master"}).count(' '), 1) << "a merge commit";
    EXPECT_EQ(runGit(files("b"), {"log", "-1", "--format=%s", "P1"}), "Model database")
        << "P1 has no remote: untouched";
    EXPECT_TRUE(handler->texts.contains("Switch to branch master..."));
    EXPECT_FALSE(handler->texts.contains("Switch to branch P1..."));
    EXPECT_FALSE(handler->levels.contains(QtFatalMsg));
}

TEST_F(GitOperationsTest, FetchGivesEveryRemoteBranchALocalOneAndReportsFailedMerges)
{
    // The remote gains a proposal; both copies change one row of master differently.
    ASSERT_TRUE(a->Repo().CreateBranch(L"Proposal_2", true));
    a->AddBuildings(1, "Proposed");
    ASSERT_TRUE(a->Repo().Commit(L"Proposal"));
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"Proposal_2"));
    // Back to master before the rename, because the conflict has to arise on the branch that b
    // also has.
    ASSERT_TRUE(a->Repo().SwitchBranch(L"master", nullptr));
    a->Rename(base[1], "Name of A");
    ASSERT_TRUE(a->Repo().Commit(L"A"));
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master"));
    // Left uncommitted: the fetch has to commit it before it merges, and the merge then meets two
    // names for one row.
    b->Rename(base[1], "Name of B");

    kvo::OpFetchModel op;
    EXPECT_FALSE(fetch(*b, op));
    EXPECT_EQ(op.GetErrorCode(), 0xA00);
    // Only master is named. The proposal has no counterpart in b that could conflict, so its part
    // of the fetch succeeds although the operation as a whole fails.
    EXPECT_EQ(op.GetErrorMessage(), "Merge the following branches failed: master.");
    EXPECT_EQ(op.GetHttpStatus(), 1);
    EXPECT_TRUE(handler->texts.contains("Merge branch master failed."));

    // Nothing of either side is lost, and b is on the branch it was on.
    EXPECT_EQ(runGit(files("b"), {"branch", "--show-current"}), "master");
    // The local Proposal_2 exists even though the operation has reported an error, so one failed
    // merge does not hold back the other branches.
    EXPECT_EQ(runGit(files("b"), {"branch", "--format=%(refname:short)"}), "Proposal_2\nmaster");
    EXPECT_NE(b->Buildings().at(base[1]).find("Name of B"), std::string::npos);
    // The download itself has succeeded: b knows the remote's latest master, which holds the name
    // given by a, while b's own rows keep theirs.
    EXPECT_EQ(runGit(files("b"), {"rev-parse", "origin/master"}), runGit(remote, {"rev-parse", "master"}));
    // An empty status means that no half-done merge is left behind and that the pending rename has
    // been committed.
    EXPECT_EQ(runGit(files("b"), {"status", "--porcelain"}), "");
}

TEST_F(GitOperationsTest, PushLeavesATaggedEmptyCommitByTheUserOnEveryBranch)
{
    ASSERT_TRUE(a->Repo().CreateBranch(L"P1", false));
    // Not committed here. The commit checked below has the tree of its parent, so the new rows
    // have to travel in a commit before it.
    a->AddBuildings(2, "New");
    kvo::OpPushModel op;
    op.Initialize(nullptr, database(*a), {"master", "P1"}, "Ann Lee", "ann@example.com", "First version",
                  handler);
    ASSERT_TRUE(op.Execute()) << op.GetErrorMessage().toStdString();
    EXPECT_EQ(op.GetErrorMessage(), ">>> Successfully sent updates!");
    EXPECT_TRUE(op.GetFailedBranches().isEmpty());

    for (const char* branch : {"master", "P1"}) {
        SCOPED_TRACE(branch);
        const QString head = runGit(remote, {"rev-parse", branch});
        EXPECT_EQ(runGit(remote, {"log", "-1", "--format=%an <%ae>", branch}), "Ann Lee <ann@example.com>");
        // Equal tree ids mean equal content, so the last commit adds nothing but its author, its
        // text and its tag.
        EXPECT_EQ(runGit(remote, {"rev-parse", QString(branch) + "^{tree}"}),
                  runGit(remote, {"rev-parse", QString(branch) + "~1^{tree}"}))
            << "the tagged commit is empty";
        // The tag name is made from the hash of the commit it marks. The suffix resolves the tag
        // to that commit, whether it is a lightweight or an annotated tag.
        EXPECT_EQ(runGit(remote, {"rev-parse", "Nimbra." + head + "^{commit}"}), head);
        const QString text = runGit(remote, {"log", "-1", "--format=%s", branch});
        EXPECT_TRUE(text.endsWith("First%20version")) << text.toStdString();
        // 40 hexadecimal digits of a SHA-1 come before the encoded message: 40 + 15 = 55
        // characters.
        EXPECT_EQ(text.size(), 40 + QString("First%20version").size());
    }
    // The text contains a hash over the time, so equal texts show that it is made once for the
    // whole push and not once for each branch.
    EXPECT_EQ(runGit(remote, {"log", "-1", "--format=%s", "master"}),
              runGit(remote, {"log", "-1", "--format=%s", "P1"}))
        << "one push, one text";
    // The operation has worked on both branches and has gone back to the one that was current.
    EXPECT_EQ(runGit(files("a"), {"branch", "--show-current"}), "master");
}

TEST_F(GitOperationsTest, PushReportsTheBranchesThatFailedAndStillPushesTheOthers)
{
    ASSERT_TRUE(a->Repo().CreateBranch(L"P1", false));
    a->Rename(base[2], "Pushed");
    const QString before = runGit(remote, {"rev-parse", "master"});
    kvo::OpPushModel op;
    // The name that fails comes first, so that the push of master shows the loop going on after a
    // failure.
    op.Initialize(nullptr, database(*a), {"-P1", "master"}, "Ann", "ann@example.com", "m", handler);
    EXPECT_FALSE(op.Execute());
    EXPECT_EQ(op.GetErrorCode(), 0xA00);
    EXPECT_EQ(op.GetErrorMessage(), "Push the following branches failed: -P1.");
    EXPECT_EQ(op.GetFailedBranches(), QStringList{"-P1"});
    // The rename was not committed by the test, so a new head on the remote also shows that the
    // push commits pending changes before it sends them.
    EXPECT_NE(runGit(remote, {"rev-parse", "master"}), before);
    EXPECT_EQ(runGit(files("a"), {"branch", "--show-current"}), "master");

    // Without a message nothing is tagged: the branch goes as it is.
    kvo::OpPushModel plain;
    plain.Initialize(nullptr, database(*a), {"P1"}, "Ann", "ann@example.com", "", handler);
    ASSERT_TRUE(plain.Execute()) << plain.GetErrorMessage().toStdString();
    // The same id on both sides: no commit was added on top, as the tagged one would be if there
    // were a message.
    EXPECT_EQ(runGit(remote, {"rev-parse", "P1"}), runGit(files("a"), {"rev-parse", "P1"}));
    EXPECT_EQ(runGit(remote, {"log", "-1", "--format=%s", "P1"}), "Model database");
}

TEST_F(GitOperationsTest, CommitTextsDifferByTimeAndCarryTheMessage)
{
    const QString one = kvo::OpPushModel::CommitText("Sun Dec 14 01:00:00 2026", "Städte & more");
    // One second later with the same message. The encoded part stays the same, so the difference
    // lies in the hash in front of it.
    const QString two = kvo::OpPushModel::CommitText("Sun Dec 14 01:00:01 2026", "Städte & more");
    EXPECT_NE(one, two);
    // The hash covers the time and the unencoded message joined without a separator, as UTF-8. In
    // the readable part each byte is encoded by itself, so "ä" becomes %C3%A4, a space %20 and "&"
    // %26.
    const QByteArray sha = QCryptographicHash::hash(QString("Sun Dec 14 01:00:00 2026Städte & more").toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex();
    EXPECT_EQ(one, QString::fromLatin1(sha) + "St%C3%A4dte%20%26%20more");
}

TEST_F(GitOperationsTest, ResetRemovesTheOriginOnce)
{
    kvo::OpResetModelPublishStatus op;
    op.Initialize(nullptr, database(*a), handler);
    ASSERT_TRUE(op.Execute()) << op.GetErrorMessage().toStdString();
    EXPECT_EQ(op.GetErrorCode(), 0);
    EXPECT_FALSE(a->Repo().HasOrigin());
    // The same object is run again. Having nothing left to remove counts as success, so a caller
    // may repeat the reset without asking first whether the model is published.
    EXPECT_TRUE(op.Execute()) << "a model without origin is not published: nothing to do";
    EXPECT_EQ(op.GetErrorCode(), 0);
    EXPECT_TRUE(handler->texts.isEmpty());
}

// The quick push reads the service's refs and its report the way git's push does, and takes
// nothing else: a text that is not whole pkt-lines, or a report that does not say "ok" for every
// ref, never reads as success.
TEST(QuickPushProtocol, AdvertisementsAndReportsAreReadStrictly)
{
    // Builds one pkt-line: four hexadecimal digits for the length, which includes the digits
    // themselves, and then the text. "unpack ok\n" has 10 bytes, so its prefix is 000e. The bare
    // "0000" used below is the flush that ends a section.
    const auto pkt = [](const QByteArray& text) {
        return QByteArray::number(text.size() + 4, 16).rightJustified(4, '0') + text;
    };
    const QByteArray a(40, 'a');
    // Kept as a byte array of length one, because a zero byte inside a string literal would end
    // the text at that point.
    const QByteArray nul(1, '\0');
    const QByteArray b(40, 'b');
    const QByteArray service = pkt("# service=git-receive-pack\n") + "0000";
    QMap<QByteArray, QByteArray> refs;
    QList<QByteArray> capabilities;
    // The capabilities follow the zero byte on the first ref line only. They have to be split off
    // there, or they would become part of the name refs/heads/master.
    ASSERT_TRUE(kvo::quickpush::ParseAdvertisement(
        service + pkt(a + " refs/heads/master" + nul + "report-status delete-refs object-format=sha1\n") +
            pkt(b + " refs/tags/Nimbra.x\n") + "0000",
        refs, capabilities));
    EXPECT_EQ(refs.value("refs/heads/master"), a);
    EXPECT_EQ(refs.value("refs/tags/Nimbra.x"), b);
    EXPECT_TRUE(capabilities.contains("report-status"));
    // Emptied so that the check below cannot be met or missed because of entries from the first
    // call.
    refs.clear();
    // A repository without refs still sends one line to carry its capabilities, with an id of
    // zeros and a placeholder name. That line must not be stored as a ref.
    ASSERT_TRUE(kvo::quickpush::ParseAdvertisement(
        service + pkt(QByteArray(40, '0') + " capabilities^{}" + nul + "report-status\n") + "0000", refs,
        capabilities));
    EXPECT_TRUE(refs.isEmpty()) << "an empty repository";
    // The rows without a remark fail for these reasons: no data, a header with no ref line after
    // it, an id that is not a hash, another service in the header, a length that is not
    // hexadecimal, and a length of 0fff, or 4095 bytes, where far fewer follow.
    for (const QByteArray& bad :
         {QByteArray(), service + "0000",
          service + pkt(a + " refs/heads/master\n") + "0000",                // no capabilities
          service + pkt(a + " refs/heads/master" + nul + "report-status\n"), // no flush
          service + pkt("xyz refs/heads/master" + nul + "report-status\n") + "0000",
          pkt("# service=git-upload-pack\n") + "0000" + pkt(a + " r" + nul + "c\n") + "0000",
          service + "00zz" + "0000", service + "0fff" + "0000"}) {
        QMap<QByteArray, QByteArray> none;
        EXPECT_FALSE(kvo::quickpush::ParseAdvertisement(bad, none, capabilities)) << bad.toStdString();
    }

    // A branch with its tag, and a branch alone (a commit of rows without the tagged one).
    const QList<QByteArray> pushed{"refs/heads/master", "refs/tags/Nimbra.x"};
    const QList<QByteArray> branch{"refs/heads/master"};
    QString why;
    // Success takes three things: "unpack ok", an "ok" line for each ref that was pushed, and the
    // closing flush.
    EXPECT_TRUE(kvo::quickpush::ReportSaysOk(pkt("unpack ok\n") + pkt("ok refs/heads/master\n") +
                                                 pkt("ok refs/tags/Nimbra.x\n") + "0000",
                                             pushed, why));
    EXPECT_TRUE(kvo::quickpush::ReportSaysOk(pkt("unpack ok\n") + pkt("ok refs/heads/master\n") + "0000",
                                             branch, why));
    // Each row breaks one of those conditions. An "ok" for every ref does not outweigh a failed
    // unpack, an "ok" for another ref does not count, and a report cut before or within its flush
    // fails although its lines are good.
    const std::vector<std::pair<QList<QByteArray>, QByteArray>> bad{
        {pushed, QByteArray()},
        {pushed, pkt("unpack ok\n") + pkt("ok refs/heads/master\n") + "0000"},
        {pushed, pkt("unpack index-pack abnormal exit\n") + pkt("ok refs/heads/master\n") +
                     pkt("ok refs/tags/Nimbra.x\n") + "0000"},
        {pushed, pkt("unpack ok\n") + pkt("ng refs/heads/master pre-receive hook declined\n") +
                     pkt("ok refs/tags/Nimbra.x\n") + "0000"},
        {pushed, pkt("unpack ok\n") + pkt("ok refs/heads/master\n") + pkt("ok refs/tags/Nimbra.x\n")},
        {branch, pkt("unpack ok\n") + "0000"},
        {branch, pkt("unpack ok\n") + pkt("ok refs/heads/other\n") + "0000"},
        {branch, pkt("unpack error: missing necessary objects\n") + pkt("ok refs/heads/master\n") + "0000"},
        {branch, pkt("unpack ok\n") + pkt("ng refs/heads/master missing necessary objects\n") + "0000"},
        {branch, pkt("unpack ok\n") + pkt("ok refs/heads/master\n") + "00"},
    };
    for (const auto& [refs, report] : bad) {
        // Cleared for each row, so that every refusal has to supply its own reason.
        why.clear();
        EXPECT_FALSE(kvo::quickpush::ReportSaysOk(report, refs, why)) << report.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
    // The service's words reach a log line without line breaks or terminal escapes of their own.
    EXPECT_FALSE(kvo::quickpush::ReportSaysOk(
        pkt("unpack ok\n") + pkt("ng refs/heads/master \x1b[31mdeclined\r\nINFO forged\n") + "0000", branch,
        why));
    // The escape character, the carriage return and the line feed each become a "?", so the text
    // stays on one line. The printable "[31m" remains, and the line feed that ends the pkt-line is
    // dropped, not replaced.
    EXPECT_TRUE(why.endsWith("master ?[31mdeclined??INFO forged")) << why.toStdString();
    // The unpack status takes another path into the message than a ref's status, so it is checked
    // for the same replacement.
    EXPECT_FALSE(kvo::quickpush::ReportSaysOk(pkt("unpack \x1b]0;title\x07\n") + "0000", branch, why));
    EXPECT_TRUE(why.endsWith("?]0;title?")) << why.toStdString();
}
