// Deleting online models and proposals against nimbra-local: the checks before anything is
// touched, the order of lock, deletion and release, the group's notices, and the service's own
// role and lock checks for callers that skip the client's.

#include "service_plugin/Managers/ManagerServer.h"

#include "support/LogCapture.h"
#include "support/ServiceErrors.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/Model/DeleteModelContext.h"
#include "service_plugin/Managers/Model/DeleteProposalContext.h"
#include "service_plugin/Managers/Model/ModelDeleteManager.h"
#include "service_plugin/Managers/Model/ModelLockManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Operations/Http/AccountModel/OpUpdateAccountModels.h"
#include "service_plugin/Operations/Http/GroupModel/OpDeleteGroupModels.h"
#include "service_plugin/Operations/Http/ModelProposal/OpDeleteModelProposals.h"

#include <functional>

namespace {

using ymrtest::codeOf;

using kvo::GroupModelManager;
using kvo::ModelInfo;

class ModelDeletion : public ymrtest::ManagerServer
{
protected:
    void SetUp() override
    {
        ManagerServer::SetUp();
        // The role check reads memberships from the service, as the loaded plug-in does.
        kvo::GroupUserManager::InstallSecurityLookups();
    }
    void TearDown() override
    {
        kvo::SecurityManager::SetGroupUserLookups(nullptr, nullptr);
        ManagerServer::TearDown();
    }
    // A model of group 7 made for one test by the publisher, who is signed in afterwards.
    ModelInfo Publish(const char* name)
    {
        Become(QStringLiteral("publisher.pia"));
        ModelInfo model;
        model.SetGroupId(7);
        model.SetModelName(QString::fromUtf8(name));
        const ModelInfo made = GroupModelManager::AddGroupModel(Access(7), model);
        // The service shows a model to the group once its publisher's final update says it is complete.
        kvo::OpUpdateAccountModels done;
        done.Initialize(Access(7), {made});
        EXPECT_TRUE(done.Execute()) << done.GetErrorMessage().toStdString();
        Server().ClearLog();
        return made;
    }
    kvo::DeleteModelContext Context(const ModelInfo& model, bool notify)
    {
        kvo::DeleteModelContext context;
        context.accessInfo = Access(7);
        context.modelInfo = model;
        context.sendNotification = notify;
        return context;
    }
    bool Exists(const ModelInfo& model)
    {
        return codeOf([&] { GroupModelManager::GetGroupModel(Access(7), model, false); }) == 0;
    }
    // Method and path of the logged requests, in order.
    QStringList Sent() const
    {
        QStringList sent;
        for (const QJsonValue& v : Server().RequestLog()) {
            const QJsonObject e = v.toObject();
            sent << e.value("Method").toString() + ' ' + e.value("Path").toString();
        }
        return sent;
    }
    static int IndexOf(const QStringList& sent, const QString& start)
    {
        for (int i = 0; i < sent.size(); ++i) {
            if (sent[i].startsWith(start)) {
                return i;
            }
        }
        return -1;
    }
    QString LockPath(const ModelInfo& model) const
    {
        return QStringLiteral("/api/account/%1/model/%2/lock").arg(Account()).arg(model.GetModelId());
    }
    kvo::ModelDeleteManager m_manager;
};

TEST_F(ModelDeletion, TheModelGoesBeforeItsLockIsReleased)
{
    const ModelInfo model = Publish("Doomed quay");
    kvo::DeleteModelContext context = Context(model, true);
    ymrtest::LogCapture log;
    m_manager.DeleteModel(&context);

    EXPECT_FALSE(Exists(model));
    const QStringList sent = Sent();
    const int locked = IndexOf(sent, "POST " + LockPath(model));
    const int deleted = IndexOf(sent, QStringLiteral("DELETE /api/account/@me/group/7/model"));
    const int released = IndexOf(sent, "DELETE " + LockPath(model) + "/");
    ASSERT_GE(locked, 0) << sent.join('\n').toStdString();
    EXPECT_LT(locked, deleted) << sent.join('\n').toStdString();
    EXPECT_LT(deleted, released) << sent.join('\n').toStdString();
    // The lock of the deleted model is given back without a warning.
    EXPECT_FALSE(log.contains("Could not delete the model lock."));
    EXPECT_EQ(Server().Notifications().last().toObject().value("Message").toString(),
              "Model \"Doomed quay\" has been deleted.");
    // The record was refreshed from the service.
    EXPECT_FALSE(context.modelInfo.GetModelUrlPath().isEmpty());
}

TEST_F(ModelDeletion, RefusalsLeaveTheModelAndTakeNoLock)
{
    const ModelInfo model = Publish("Kept pier");
    Become(QStringLiteral("reader.rob"));
    kvo::ModelLockManager locks;
    const QString robsLock = locks.LockModel(Access(7), model.GetModelId(), kvo::kstr_LOCK_TYPE_READ);

    const struct
    {
        const char* name;
        const char* user;
        int code;
    } cases[] = {
        {"an author may not", "author.abe", 0x602},
        {"a reader may not", "reader.rob", 0x602},
        {"locked by another user", "publisher.pia", 0xC00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Become(QString::fromLatin1(c.user));
        kvo::DeleteModelContext context = Context(model, true);
        EXPECT_EQ(codeOf([&] { m_manager.DeleteModel(&context); }), c.code);
        EXPECT_EQ(IndexOf(Sent(), "DELETE /api/account/@me/group/7/model"), -1);
        if (c.code == 0x602) {
            EXPECT_EQ(IndexOf(Sent(), "POST " + LockPath(model)), -1) << "no lock before the role check";
        }
        EXPECT_TRUE(Exists(model));
    }
    EXPECT_TRUE(
        Server().Notifications().isEmpty() ||
        !Server().Notifications().last().toObject().value("Message").toString().contains("Kept pier"));
    Become(QStringLiteral("reader.rob"));
    locks.UnlockModel(Access(7), robsLock, model.GetModelId(), nullptr);
}

TEST_F(ModelDeletion, BadContextsAndModelsNotOnline)
{
    ModelInfo unnamed;
    unnamed.SetGroupId(7);
    unnamed.SetModelId(12);
    kvo::DeleteModelContext noName = Context(unnamed, false);
    kvo::DeleteModelContext noAccess = Context(unnamed, false);
    noAccess.accessInfo = kvo::AccessInfo();
    ModelInfo ghost;
    ghost.SetGroupId(7);
    ghost.SetModelId(987654);
    ghost.SetModelName("Ghost");
    kvo::DeleteModelContext gone = Context(ghost, false);
    const struct
    {
        const char* name;
        kvo::DeleteModelContext* context;
        int code;
    } cases[] = {
        {"null context", nullptr, 0x101},
        {"invalid access", &noAccess, 0x102},
        {"no name", &noName, 0x101},
        {"not on the service", &gone, 0x1202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeOf([&] { m_manager.DeleteModel(c.context); }), c.code);
    }
    EXPECT_TRUE(Exists(unnamed));

    // A model that was never online: nothing is deleted; the group hears of it only when asked.
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify);
        ModelInfo local;
        local.SetGroupId(7);
        local.SetModelName("Only local");
        kvo::DeleteModelContext context = Context(local, notify);
        const int before = Server().Notifications().size();
        m_manager.DeleteModel(&context);
        EXPECT_EQ(Server().Notifications().size(), before + (notify ? 1 : 0));
        EXPECT_EQ(IndexOf(Sent(), "DELETE"), -1);
    }
    EXPECT_EQ(Server().Notifications().last().toObject().value("Message").toString(),
              "Model \"Only local\" has been deleted.");
}

TEST_F(ModelDeletion, AProposalIsDeletedAndTheGroupTold)
{
    Become(QStringLiteral("publisher.pia"));
    ModelInfo harbour;
    harbour.SetGroupId(7);
    harbour.SetModelId(11);
    harbour.SetModelName("Harbour");
    kvo::DeleteProposalContext context;
    context.accessInfo = Access(7);
    context.modelInfo = harbour;
    context.proposal.SetProposalName("night");
    m_manager.DeleteModelProposal(&context);
    EXPECT_EQ(Server().Notifications().last().toObject().value("Message").toString(),
              "Proposal night has been deleted from model Harbour");

    // Again: the service no longer has it.
    EXPECT_EQ(codeOf([&] { m_manager.DeleteModelProposal(&context); }), 0xD05);

    Server().ClearLog();
    kvo::DeleteProposalContext noAccess = context;
    noAccess.accessInfo = kvo::AccessInfo();
    kvo::DeleteProposalContext noModel = context;
    noModel.modelInfo.SetModelId(0);
    EXPECT_EQ(codeOf([&] { m_manager.DeleteModelProposal(&noAccess); }), 0);
    EXPECT_EQ(codeOf([&] { m_manager.DeleteModelProposal(nullptr); }), 0x101);
    EXPECT_EQ(codeOf([&] { m_manager.DeleteModelProposal(&noModel); }), 0x101);
    EXPECT_TRUE(Server().RequestLog().isEmpty());
}

// Callers that go around the client's checks meet the same rules on the service.
TEST_F(ModelDeletion, TheServiceChecksRoleAndLockItself)
{
    const ModelInfo model = Publish("Guarded dock");
    const auto deleteModel = [&] {
        kvo::OpDeleteGroupModels op;
        op.Initialize(Access(7), 7, QList<int>() << model.GetModelId());
        return op.Execute() ? 0 : op.GetErrorCode();
    };
    const auto deleteProposal = [&] {
        kvo::ModelProposalInfo proposal;
        proposal.SetProposalName("master-plan");
        kvo::OpDeleteModelProposals op;
        op.Initialize(Access(7), model, {proposal});
        return op.Execute() ? 0 : op.GetErrorCode();
    };

    // An author may delete proposals (this one meets only that the model has none of that name),
    // not the model; a reader neither.
    Become(QStringLiteral("author.abe"));
    EXPECT_EQ(deleteModel(), 0x602);
    EXPECT_EQ(deleteProposal(), 0xC02);

    Become(QStringLiteral("reader.rob"));
    EXPECT_EQ(deleteProposal(), 0x602);
    kvo::ModelLockManager locks;
    const QString robsLock = locks.LockModel(Access(7), model.GetModelId(), kvo::kstr_LOCK_TYPE_READ);
    Become(QStringLiteral("publisher.pia"));
    EXPECT_EQ(deleteProposal(), 0xC00);
    EXPECT_EQ(deleteModel(), 0xC00);
    EXPECT_TRUE(Exists(model));

    // Once the other lock is gone, the publisher's own lock does not stand in the way.
    Become(QStringLiteral("reader.rob"));
    locks.UnlockModel(Access(7), robsLock, model.GetModelId(), nullptr);
    Become(QStringLiteral("publisher.pia"));
    const QString own = locks.LockModel(Access(7), model.GetModelId(), kvo::kstr_LOCK_TYPE_WRITE);
    EXPECT_EQ(deleteModel(), 0);
    EXPECT_FALSE(Exists(model));
}

} // namespace
