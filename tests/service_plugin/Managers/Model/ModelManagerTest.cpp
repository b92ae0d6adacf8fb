// The model manager against nimbra-local: the account and per-model calls on the wire and their
// failure codes; the online model a repository names in its "origin".

#include "support/ServiceErrors.h"

#include "service_plugin/Managers/ManagerServer.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelManager.h"

#include "YMR_Git/GitRepo.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>

namespace {

using ymrtest::codeOf;

using kvo::ModelInfo;

// Checks the model manager in two settings. One fixture talks to the local server and compares the
// logged requests, the parsed lists and the error code of each refused call. The other needs no
// server: it creates git repositories with chosen remotes and checks which group and model are
// read from "origin". This helper builds the small model description that both use, with the group
// id first and the model id second.
ModelInfo model(int groupId, int modelId)
{
    ModelInfo m;
    m.SetGroupId(groupId);
    m.SetModelId(modelId);
    return m;
}

class ModelManagerCalls : public ymrtest::ManagerServer
{
protected:
    // The log keeps a body as text. One that is not a JSON array gives an empty array here, so a
    // check of the size catches it.
    QJsonArray Body(const QJsonObject& request) const
    {
        return QJsonDocument::fromJson(request.value("Body").toString().toUtf8()).array();
    }
    kvo::ModelManager m_manager;
};

TEST_F(ModelManagerCalls, AccountModelsAreListedAndTheirSizeRefreshed)
{
    QList<ModelInfo> models;
    m_manager.ListAccountModels(Access(), QStringLiteral("@proposals"), models);
    // The account's own list goes to "@me", and the name passed in becomes the last segment of the
    // path.
    ASSERT_EQ(Requests("POST", "/api/account/@me/model/@proposals").size(), 1);
    QStringList names;
    for (const ModelInfo& m : models) {
        names << m.GetModelName();
    }
    EXPECT_TRUE(names.contains("Harbour") && names.contains("Airport")) << names.join(',').toStdString();

    // Empties the log, so the checks below count only the requests that follow.
    Server().ClearLog();
    m_manager.UpdateAccountModels(Access(), {});
    EXPECT_TRUE(Server().RequestLog().isEmpty()) << "an empty update sends nothing";

    // Takes the model id before the group id, the reverse of model() above: this is model 11 in
    // group 7.
    m_manager.RefreshModelSize(Access(), 11, 7);
    const QJsonArray sent = Server().RequestLog();
    ASSERT_EQ(sent.size(), 1);
    const QJsonArray body = Body(sent[0].toObject());
    ASSERT_EQ(body.size(), 1);
    const QJsonObject asked = body[0].toObject();
    EXPECT_EQ(asked.value("ModelId").toInt(), 11);
    EXPECT_EQ(asked.value("GroupId").toInt(), 7);
    // A missing field also reads as 0, and a missing name as empty, so this shows only that no
    // size or name of the client's own is sent.
    EXPECT_EQ(asked.value("ModelDiskUsage").toVariant().toLongLong(), 0);
    EXPECT_EQ(asked.value("ModelName").toString(), QString());
}

TEST_F(ModelManagerCalls, ProposalsAndHistoryOfAModel)
{
    QList<kvo::ModelProposalInfo> proposals;
    m_manager.ListModelProposals(Access(), model(7, 11), proposals);
    // Stops the test here on a wrong count, since the next line reads both entries by index.
    ASSERT_EQ(proposals.size(), 2);
    QStringList names{proposals[0].GetProposalName(), proposals[1].GetProposalName()};
    // The order of the reply is not relied on.
    names.sort();
    EXPECT_EQ(names, QStringList({"night", "winter"}));

    // With an empty proposal name and null dates the call must still return entries.
    const QList<kvo::ModelHistoryInfo> history =
        m_manager.GetModelHistory(Access(), model(7, 11), QString(), QDateTime(), QDateTime());
    EXPECT_FALSE(history.isEmpty());
}

TEST_F(ModelManagerCalls, RefusalsCarryTheCodeOfTheCall)
{
    // Every call below is made as this user and must be refused.
    Become(QStringLiteral("outsider.olga"));
    const struct
    {
        const char* call;
        // The calls are stored and run one at a time in the loop, so one exception does not keep
        // the next case from running.
        std::function<void()> run;
        // Each call has a code of its own, which tells the failures apart although the cause is
        // the same.
        int code;
    } cases[] = {
        {"ListAccountModels",
         [&] {
             QList<ModelInfo> models;
             m_manager.ListAccountModels(Access(), QString(), models);
         },
         0xF04},
        {"RefreshModelSize", [&] { m_manager.RefreshModelSize(Access(), 11, 7); }, 0xF05},
        {"ListModelProposals",
         [&] {
             QList<kvo::ModelProposalInfo> proposals;
             m_manager.ListModelProposals(Access(), model(7, 11), proposals);
         },
         0xD04},
        {"GetModelHistory",
         [&] { m_manager.GetModelHistory(Access(), model(7, 11), QString(), QDateTime(), QDateTime()); },
         0xC09},
        {"CreateAccountModel",
         [&] {
             // The model id is 0 because the model does not exist yet.
             ModelInfo m = model(7, 0);
             m.SetModelName("Olga's");
             m_manager.CreateAccountModel(Access(), m);
         },
         0xA01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(codeOf(c.run), c.code);
    }
}

// A work tree with an origin (or none) made by git itself.
class OriginRepository : public ::testing::Test
{
protected:
    // The list alternates name and URL. An empty list gives a repository without remotes, and a
    // last name without a URL is ignored.
    std::unique_ptr<kvo::GitRepo> Make(const QStringList& remotes)
    {
        // The counter gives each repository its own directory, /repo1, /repo2 and so on, so the
        // remotes of one case cannot leak into the next.
        const QString path = m_dir.path() + QStringLiteral("/repo%1").arg(++m_count);
        auto repo = std::make_unique<kvo::GitRepo>(path.toStdWString(), false);
        EXPECT_EQ(repo->Init(), 0);
        for (int i = 0; i + 1 < remotes.size(); i += 2) {
            // AddRemote wants the URL first and the name second, the reverse of the order in the
            // list.
            EXPECT_EQ(
                repo->AddRemote(remotes[i + 1].toStdWString().c_str(), remotes[i].toStdWString().c_str()), 0);
        }
        return repo;
    }
    QTemporaryDir m_dir;
    int m_count = 0;
    kvo::ModelManager m_manager;
};

TEST_F(OriginRepository, TheLastTwoSegmentsOfOriginNameGroupAndModel)
{
    const QString base = QStringLiteral("https://nimbra.test:8443/git/0123456789abcdef0123456789abcdef");
    const struct
    {
        const char* name;
        QStringList remotes;
        bool found;
        int groupId;
        int modelId;
    } cases[] = {
        {"origin", {"origin", base + "/17/230"}, true, 17, 230},
        {"origin beside others", {"backup", base + "/1/2", "origin", base + "/17/230"}, true, 17, 230},
        {"no origin", {"upstream", base + "/17/230"}, false, 0, 0},
        {"no remote", {}, false, 0, 0},
        {"model id not a number", {"origin", base + "/17/x"}, false, 0, 0},
        {"group id not a number", {"origin", base + "/models/230"}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto repo = Make(c.remotes);
        QString url = "untouched";
        // Starts with ids that no case expects, so a failed lookup has to set both to 0 and cannot
        // just leave them.
        ModelInfo found = model(99, 99);
        EXPECT_EQ(m_manager.GetModelInfo(repo.get(), url, found), c.found);
        EXPECT_EQ(found.GetGroupId(), c.groupId);
        EXPECT_EQ(found.GetModelId(), c.modelId);
        if (c.found) {
            // The URL comes back without the model: ".../17/230" gives group 17, model 230 and
            // ".../17".
            EXPECT_EQ(url, base + "/17");
        }
    }
    QString url;
    ModelInfo found;
    // The cast selects the overload for a repository pointer; the line after it uses the one that
    // takes a path. Both must report failure without crashing.
    EXPECT_FALSE(m_manager.GetModelInfo(static_cast<kvo::GitRepo*>(nullptr), url, found));
    EXPECT_FALSE(m_manager.GetModelInfo(m_dir.path() + "/not-a-repository", url, found));
}

} // namespace
