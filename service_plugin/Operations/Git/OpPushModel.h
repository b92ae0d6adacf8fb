#pragma once
// Sends a model's changes to the service: commits what is pending and, for every branch given,
// records an empty commit authored by the user with a text that identifies this push, tags it
// "Nimbra.<commit id>", and pushes the branch with its tag. A branch whose tag commit or push
// fails is listed in the failed branches and the others are still tried; afterwards the branch
// that was current is current again. Without a user name or message, branches are pushed without
// the empty commit and tag.

#include "service_plugin/Operations/Git/GitOperation.h"

#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT OpPushModel : public GitOperation
{
    Q_OBJECT
public:
    OpPushModel();
    ~OpPushModel() override;

    using GitOperation::Initialize;
    // The inherited Initialize, then keeps the branches to push (in order), the author of the empty
    // commits and the user's message.
    virtual void Initialize(KvoDocument* document, std::shared_ptr<Database> database,
                            const QStringList& branches, const QString& userName, const QString& userEmail,
                            const QString& message, std::shared_ptr<MessageHandler> handler);
    bool Execute() override;

    // In the order of failure; not emptied by Reset.
    const QStringList& GetFailedBranches() const { return m_failedBranches; }

    // The commit text of a push made at that time: the SHA-1 of the date text followed by the
    // message, then the message, all percent-encoded.
    static QString CommitText(const QString& dateText, const QString& message);

protected:
    // Switches to the branch, makes the empty commit with the text and tags it; false on failure.
    bool CommitAndTagBranch(const QString& branch, const QString& text);

private:
    void run();

    QStringList m_branches;
    QStringList m_failedBranches;
    QString m_userName;
    QString m_userEmail;
    QString m_message;
};

} // namespace kvo
