/*
 * Sends the chosen branches to the service one by one, each by the cheapest way that works. After
 * one commit of pending changes, a branch gets its marker commit and tag from CommitAndTagBranch,
 * then quickpush::Push is tried, and git's own push steps in only where that declined. Failed
 * branches gather in m_failedBranches and become a single exception after the starting branch has
 * been restored.
 */
#include "service_plugin/Operations/Git/OpPushModel.h"

#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Git/DbVersions.h"
#include "service_plugin/Operations/Git/QuickPush.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

namespace kvo {

OpPushModel::OpPushModel() = default;

OpPushModel::~OpPushModel() = default;

void OpPushModel::Initialize(KvoDocument* document, std::shared_ptr<Database> database,
                             const QStringList& branches, const QString& userName, const QString& userEmail,
                             const QString& message, std::shared_ptr<MessageHandler> handler)
{
    GitOperation::Initialize(document, std::move(database), std::move(handler));
    m_branches = branches;
    m_userName = userName;
    m_userEmail = userEmail;
    m_message = message;
}

bool OpPushModel::Execute()
{
    return RunSteps([this] { run(); });
}

QString OpPushModel::CommitText(const QString& dateText, const QString& message)
{
    // The date makes two pushes with the same message differ. The 40 hex digits pass the encoding
    // unchanged, so the message starts at character 41; there "a b" becomes "a%20b" and a line
    // break "%0A", which keeps the text on one line without spaces. An empty date with message
    // "abc" gives a9993e364706816aba3e25717850c26c9cd0d89dabc.
    const QByteArray sha =
        QCryptographicHash::hash((dateText + message).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(sha) + message));
}

void OpPushModel::run()
{
    DbVersions& repo = GetRepository();
    const GitRepo::FlowScope scope(&repo);

    ForwardMessage(QtCriticalMsg, tr("Committing changes ..."));
    if (!repo.Commit(L"Committing changes before pushing to remote repository")) {
        ForwardMessage(QtFatalMsg, tr(">>> Commit operation failed!\n\tSee error log for details."));
        ThrowGit(__LINE__, tr("Commit operation failed."));
    }

    ForwardMessage(QtCriticalMsg, tr("Pushing model to remote repository ..."));
    std::vector<std::wstring> local;
    std::wstring current;
    repo.ListBranches(local, current);

    // Built once before the loop, so the branches of one push share the same text; the date text
    // includes seconds and could change between branches.
    const QString text = CommitText(QDateTime::currentDateTime().toString(Qt::TextDate), m_message);
    for (const QString& branch : m_branches) {
        // The name and the message must both be present, otherwise the branch is pushed as it
        // stands. If the marker commit or tag step reports failure, the branch is not pushed at
        // all.
        if (!m_userName.isEmpty() && !m_message.isEmpty() && !CommitAndTagBranch(branch, text)) {
            m_failedBranches << branch;
            continue;
        }
        // The branch goes without git's push where it can (its new commits written here).
        QString why;
        const quickpush::Result quick = quickpush::Push(repo, branch, why);
        // Failed must not fall through to git's push: the update has already been sent and the
        // service may have acted on it. Only NotTried guarantees that no update went out.
        if (quick == quickpush::Result::Failed) {
            KVO_LOG_ERROR(logsrc::GitOperation, why.toStdWString());
            m_failedBranches << branch;
        } else if (quick == quickpush::Result::NotTried &&
                   !repo.PushWithTag(nullptr, branch.toStdWString().c_str())) {
            m_failedBranches << branch;
        }
    }
    // Comes before the throw below, so a run with failed branches also returns to its starting
    // branch. Without a known name there is nothing to switch to.
    if (!current.empty()) {
        repo.SwitchBranch(current.c_str(), nullptr);
    }

    if (!m_failedBranches.isEmpty()) {
        ThrowGit(__LINE__, tr("Push the following branches failed: %1.").arg(m_failedBranches.join(tr(","))));
    }
    ForwardMessage(QtCriticalMsg, tr(">>> Successfully sent updates!"));
}

bool OpPushModel::CommitAndTagBranch(const QString& branch, const QString& text)
{
    DbVersions& repo = GetRepository();
    if (!repo.SwitchBranch(branch.toStdWString().c_str(), nullptr)) {
        return false;
    }
    // The author goes to git as name and address; the library takes off the double quotes that
    // callers wrap the text in.
    const QString author = QStringLiteral("\"%1 <%2>\"").arg(m_userName, m_userEmail);
    if (repo.EmptyCommit(author.toStdWString().c_str(), text.toStdWString().c_str()) != 0) {
        return false;
    }
    GitCommitId id;
    // Read directly after the empty commit, so the id that names the tag is that commit's. Being
    // unique to the commit, it also keeps the tags of successive pushes apart.
    if (repo.LastCommitId(id) != 0) {
        return false;
    }
    const QString tag = QStringLiteral("Nimbra.%1").arg(QString::fromLatin1(id));
    repo.Tag(tag.toStdWString().c_str(), text.toStdWString().c_str());
    return true;
}

} // namespace kvo
