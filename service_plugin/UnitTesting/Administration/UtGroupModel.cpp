/*
 * Checks what each group role can do with online models by signing in as that role and calling
 * UnitTestManager. Setup runs the suite's preparation, accepts the roles' invitations and stores
 * the groups and models it finds by name; the cases look up their targets in those two maps. Most
 * positive cases come from a table in RunCase, the others from a switch that calls the helper
 * methods. Each implemented case selects its own user, so it does not depend on who was signed in
 * before it.
 */
#include "service_plugin/UnitTesting/Administration/UtGroupModel.h"

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kGroupModelMaster = QStringLiteral("master");
const QString kGroupModelPrefix = QStringLiteral("u03A9u06A9");

// The trailing slash is part of the result, since callers pass it on as a complete folder path.
QString folderOf(const QString& name)
{
    return UnitTestManager::GetModelDirectory() + name + QLatin1Char('/');
}

} // namespace

UtGroupModel::UtGroupModel()
{
    SetSetId(QStringLiteral("TKQ-5958"));
    SetName(QStringLiteral("Group Model"));
}

UtGroupModel::~UtGroupModel() = default;

bool UtGroupModel::Setup()
{
    return Guarded(logsrc::UtGroupModel, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        // A smoke run ends here, before the nested preparation, and leaves both maps as they were.
        if (IsSmokeTest()) {
            return;
        }
        // The preparation has to run before the listings below, which read the groups and models
        // as it left them.
        if (ServiceTestSuite* suite = GetSuite()) {
            suite->RunTest(1);
        }
        m_groups.clear();
        m_models.clear();
        QList<AccountGroupInfo> groups;
        UnitTestManager::ListAccountGroups(groups);
        for (const AccountGroupInfo& group : groups) {
            m_groups.insert(group.GetGroupName(), group);
        }
        QList<AccountUserInfo> users;
        UnitTestManager::ListAccountUsers(users, true);
        // Needs m_groups filled, because it looks the groups up by name. It ends as the
        // administrator, so the model listing that follows is made with that account.
        acceptInvitations(users);
        for (const AccountGroupInfo& group : groups) {
            QList<ModelInfo> models;
            UnitTestManager::ListGroupModels(group, models);
            for (const ModelInfo& model : models) {
                // The key is the model name alone, across all groups. If two groups held a model
                // of the same name, the later one would replace the earlier, so fixture model
                // names must differ between groups.
                m_models.insert(model.GetModelName(), model);
            }
        }
    });
}

bool UtGroupModel::Cleanup()
{
    if (IsSmokeTest()) {
        return true;
    }
    return Guarded(logsrc::UtGroupModel, __LINE__, [this] {
        // The open model is closed first, before the nested clean-up and the deletion of the
        // download folders.
        UnitTestManager::CloseModel();
        if (ServiceTestSuite* suite = GetSuite()) {
            suite->RunTest(0);
        }
        // These names must match the folders given in the 'D' rows of the table in RunCase; a
        // folder added there has to be added here too.
        for (const char* folder : {"unitTestReader", "unitTestAuthor", "unitTestPublisher"}) {
            UnitTestManager::DeleteModelFolder(QLatin1String(folder));
        }
    });
}

// For each role whose address is among the account users, signs in as that role and sets its
// membership of the Beta and Delta groups to accepted. Addresses are compared without regard to
// case, and a role with no configured address is skipped.
void UtGroupModel::acceptInvitations(const QList<AccountUserInfo>& users)
{
    // The preparation invites the test roles into the fixture groups; on this service a member
    // becomes one by accepting the invitation itself.
    const QList<QPair<QString, QString>> roles = {
        {QStringLiteral("Reader"), UnitTestManager::ReaderEmail()},
        {QStringLiteral("Author"), UnitTestManager::AuthorEmail()},
        {QStringLiteral("Publisher"), UnitTestManager::PublisherEmail()}};
    for (const auto& role : roles) {
        for (const AccountUserInfo& user : users) {
            if (role.second.isEmpty() || user.GetUserEmail().compare(role.second, Qt::CaseInsensitive) != 0) {
                continue;
            }
            // The switch comes before the updates because the member has to accept for itself.
            SwitchUser(role.first);
            for (const QString& name : {kstr_UT_GROUP_BETA, kstr_UT_GROUP_DELTA}) {
                const AccountGroupInfo& group = m_groups[name];
                UnitTestManager::UpdateGroupUser(
                    GroupUserInfo(group.GetGroupId(), user.GetUserId(), role.first, kstr_STATUS_ACCEPTED,
                                  QString(), QString(), user.GetUserEmail(), group.GetGroupName()));
            }
        }
    }
    // Setup continues with the administrator's view, whichever role was handled last.
    SwitchUser(QStringLiteral("Admin"));
}

void UtGroupModel::Run(UtRunSet& runSet)
{
    const bool smoke = IsSmokeTest();
    // Builds ids with a two-digit number: add('P', 1, 6) gives P01 to P06. The smoke flag goes
    // with each case, so the ids are registered in a smoke run as well.
    auto add = [&runSet, smoke](char letter, int first, int last) {
        for (int n = first; n <= last; ++n) {
            runSet.AddCase(QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(n, 2, 10, QLatin1Char('0')),
                           smoke);
        }
    };
    // The blocks follow the roles: first the reader with P01 to P06 and N01 to N06, then the
    // author with P07 to P16 and N07 to N10.
    add('P', 1, 6);
    add('N', 1, 6);
    add('P', 7, 16);
    add('N', 7, 10);
    add('P', 17, 25);
    // RunCase still has branches for these two; they share the steps of P25 and P28.
    runSet.AddDisabledCase(QStringLiteral("P26"));
    runSet.AddDisabledCase(QStringLiteral("P27"));
    add('P', 28, 30);
    add('N', 11, 12);
    for (int n = 31; n <= 45; ++n) {
        runSet.AddUnimplementedCase(QStringLiteral("P%1").arg(n));
    }
    runSet.AddUnimplementedCase(QStringLiteral("N13"));
    RunListed(runSet);
}

// Compares what the signed-in role sees with the records Setup stored as administrator, by group
// id and model id rather than by name. The size check rejects an extra model, and the two lookups
// reject a wrong one.
bool UtGroupModel::listsExactly(const QString& group, const QString& first, const QString& second)
{
    QList<ModelInfo> models;
    UnitTestManager::ListGroupModels(m_groups[group], models);
    auto listed = [&models](const ModelInfo& wanted) {
        for (const ModelInfo& model : models) {
            if (model.GetGroupId() == wanted.GetGroupId() && model.GetModelId() == wanted.GetModelId()) {
                return true;
            }
        }
        return false;
    };
    return models.size() == 2 && listed(m_models[first]) && listed(m_models[second]);
}

// Downloads into a folder of the role's own, apart from the shared model directory. The result is
// kept before the tidying up, which happens whether or not the download succeeded.
bool UtGroupModel::download(const QString& group, const QString& model, const QString& folderName)
{
    const QString folder = folderOf(folderName);
    const bool downloaded = UnitTestManager::DownloadModel(m_groups[group], model, true, model, folder);
    // The downloaded copy was opened by the host; it is closed before its files go.
    UnitTestManager::CloseModel();
    UnitTestManager::DeleteModelData(model, folder);
    return downloaded;
}

// Makes a local change on the master branch in the shared model directory and synchronises it.
// Text and proposal list stay empty, as no proposal goes along. The result is that of the
// synchronisation, so the refusal case for the reader can simply negate it.
bool UtGroupModel::sendChange(const QString& group, const QString& model)
{
    const QString folder = UnitTestManager::GetModelDirectory();
    UnitTestManager::AddMinorChange(model, kGroupModelMaster, folder);
    return UnitTestManager::SynchronizeModel(m_groups[group], model, QString(), {}, folder);
}

bool UtGroupModel::deleteProposal(const QString& role, const QString& group, const QString& model,
                                  const QString& proposal)
{
    const QString folder = UnitTestManager::GetModelDirectory();
    // The proposal is set up as administrator, so the role's right to delete is the one thing the
    // result depends on.
    SwitchUser(QStringLiteral("Admin"));
    UnitTestManager::AddProposal(model, proposal, QString());
    UnitTestManager::SynchronizeModel(m_groups[group], model, QStringLiteral("Adding ") + proposal,
                                      {proposal}, folder);
    SwitchUser(role);
    const bool deleted = UnitTestManager::DeleteModelProposal(m_groups[group], model, proposal);
    if (role != QLatin1String("Admin")) {
        SwitchUser(QStringLiteral("Admin"));
    }
    // The local copy goes in either case; the deletion above was made on the service.
    UnitTestManager::DeleteLocalProposal(model, proposal, folder);
    if (!deleted) {
        // Refused for the role: the administrator removes what the case added.
        UnitTestManager::DeleteModelProposal(m_groups[group], model, proposal);
    }
    // The caller gets the session back as the role under test, not as administrator. N06 therefore
    // switches back by itself.
    SwitchUser(role);
    return deleted;
}

// Creates a local model, closes it and publishes it as the current user, then removes it online
// and locally. The result tells only whether publishing succeeded, so the refusal cases negate it.
bool UtGroupModel::publishAndRemove(const QString& group, const QString& model)
{
    UnitTestManager::CreateModel(model, {});
    UnitTestManager::CloseModel();
    const bool published = UnitTestManager::PublishModel(model, group, QString(), {});
    if (published) {
        // Only the model this case published goes: it is looked up by name in its group.
        try {
            ModelInfo online;
            UnitTestManager::GetGroupModel(m_groups[group], model, online);
            UnitTestManager::DeleteModel(online);
        } catch (...) {
            ServiceException::Capture(logsrc::UtGroupModel, __LINE__);
        }
    }
    UnitTestManager::DeleteModelData(model, UnitTestManager::GetModelDirectory());
    return published;
}

// The name must be one that Setup listed: for an unknown name the map would create an empty record
// and pass that on. The cases that use this method all expect a refusal.
bool UtGroupModel::deleteOnline(const QString& model)
{
    return UnitTestManager::DeleteModel(m_models[model]);
}

bool UtGroupModel::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const QString reader = QStringLiteral("Reader");
    const QString author = QStringLiteral("Author");
    const QString publisher = QStringLiteral("Publisher");
    // N cases come out negative, so N03 is -3 and cannot match row 3 of the table below.
    const int number = CaseNumber(caseId);
    // The listing, download and receiving cases of the three roles share their steps.
    struct RoleCase
    {
        int number;
        const QString* role;
        char kind; // 'L' lists, 'D' downloads, 'S' receives, 'C' sends a change
        bool beta; // the Beta group and models, else the Delta ones
        bool greek;
        const char* folder;
    };
    // P10, for example, reads as author, download, Beta, Greek: it signs in as Author and
    // downloads the Greek Beta model into "unitTestAuthor". The folder is used by the 'D' rows
    // alone. Numbers without a row go on to the switch after the loop.
    const RoleCase roleCases[] = {
        {1, &reader, 'L', true, false, ""},
        {2, &reader, 'L', false, false, ""},
        {3, &reader, 'D', false, false, "unitTestReader"},
        {4, &reader, 'D', false, true, "unitTestReader"},
        {5, &reader, 'S', false, false, ""},
        {6, &reader, 'S', false, true, ""},
        {7, &author, 'L', true, false, ""},
        {8, &author, 'L', false, false, ""},
        {9, &author, 'D', true, false, "unitTestAuthor"},
        {10, &author, 'D', true, true, "unitTestAuthor"},
        {11, &author, 'S', false, false, ""},
        {12, &author, 'C', false, false, ""},
        {13, &author, 'S', false, true, ""},
        {14, &author, 'C', false, true, ""},
        {17, &publisher, 'L', true, false, ""},
        {18, &publisher, 'L', false, false, ""},
        {19, &publisher, 'D', true, false, "unitTestPublisher"},
        {20, &publisher, 'D', true, true, "unitTestPublisher"},
        {21, &publisher, 'S', false, false, ""},
        {22, &author, 'C', false, false, ""},
        {23, &author, 'S', false, true, ""},
        {24, &author, 'C', false, true, ""},
    };
    for (const RoleCase& c : roleCases) {
        if (c.number != number) {
            continue;
        }
        SwitchUser(*c.role);
        const QString group = c.beta ? kstr_UT_GROUP_BETA : kstr_UT_GROUP_DELTA;
        const QString model = c.beta ? (c.greek ? kstr_UT_MODEL_GREEK_BETA : kstr_UT_MODEL_BETA)
                                     : (c.greek ? kstr_UT_MODEL_GREEK_DELTA : kstr_UT_MODEL_DELTA);
        switch (c.kind) {
        // Both models of the group are checked at once, so the greek column plays no part in
        // listing rows.
        case 'L':
            return c.beta ? listsExactly(group, kstr_UT_MODEL_BETA, kstr_UT_MODEL_GREEK_BETA)
                          : listsExactly(group, kstr_UT_MODEL_DELTA, kstr_UT_MODEL_GREEK_DELTA);
        case 'D':
            return download(group, model, QLatin1String(c.folder));
        case 'S':
            return UnitTestManager::SynchronizeModel(m_groups[group], model);
        default:
            return sendChange(group, model);
        }
    }
    switch (number) {
    case 15:
        return deleteProposal(author, kstr_UT_GROUP_BETA, kstr_UT_MODEL_BETA,
                              QStringLiteral("AuthorDelProp"));
    case 16:
        return deleteProposal(author, kstr_UT_GROUP_BETA, kstr_UT_MODEL_GREEK_BETA,
                              QStringLiteral("AuthorDelProp"));
    case 25:
    case 27:
        SwitchUser(publisher);
        return publishAndRemove(kstr_UT_GROUP_BETA, kstr_UT_MODEL_PUBLISHER);
    // Repeats the publishing case with a prefix before the model name, so the two use different
    // names.
    case 26:
    case 28:
        SwitchUser(publisher);
        return publishAndRemove(kstr_UT_GROUP_BETA, kGroupModelPrefix + kstr_UT_MODEL_PUBLISHER);
    case 29:
        return deleteProposal(publisher, kstr_UT_GROUP_DELTA, kstr_UT_MODEL_DELTA,
                              QStringLiteral("PublisherDelProp"));
    case 30:
        return deleteProposal(publisher, kstr_UT_GROUP_DELTA, kstr_UT_MODEL_GREEK_DELTA,
                              QStringLiteral("PublisherDelProp"));
    case -1:
        SwitchUser(reader);
        return !publishAndRemove(kstr_UT_GROUP_BETA, kstr_UT_MODEL_READER);
    case -2:
        // A reader's local change cannot go up: the synchronisation says so.
        SwitchUser(reader);
        return !sendChange(kstr_UT_GROUP_DELTA, kstr_UT_MODEL_GREEK_DELTA);
    case -3:
        SwitchUser(reader);
        return !deleteOnline(kstr_UT_MODEL_GREEK_DELTA);
    case -4:
        SwitchUser(reader);
        return !deleteOnline(kstr_UT_MODEL_OMEGA);
    case -5:
        SwitchUser(reader);
        return !deleteOnline(kstr_UT_MODEL_GREEK_OMEGA);
    // Passes when the reader's deletion was refused; by then deleteProposal has already removed
    // the proposal as administrator.
    case -6: {
        const bool deleted =
            deleteProposal(reader, kstr_UT_GROUP_DELTA, kstr_UT_MODEL_DELTA, QStringLiteral("ReaderDelProp"));
        SwitchUser(QStringLiteral("Admin"));
        return !deleted;
    }
    case -7:
        SwitchUser(author);
        return !publishAndRemove(kstr_UT_GROUP_BETA, kstr_UT_MODEL_AUTHOR);
    case -8:
        SwitchUser(author);
        return !deleteOnline(kstr_UT_MODEL_GREEK_DELTA);
    case -9:
        SwitchUser(author);
        return !deleteOnline(kstr_UT_MODEL_OMEGA);
    case -10:
        SwitchUser(author);
        return !deleteOnline(kstr_UT_MODEL_GREEK_OMEGA);
    case -11:
        SwitchUser(publisher);
        return !deleteOnline(kstr_UT_MODEL_OMEGA);
    case -12:
        SwitchUser(publisher);
        return !deleteOnline(kstr_UT_MODEL_GREEK_OMEGA);
    default:
        return false;
    }
}

} // namespace kvo
