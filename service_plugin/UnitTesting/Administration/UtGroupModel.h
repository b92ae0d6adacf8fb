#pragma once
// The group model test set ("Group Model", TKQ-5958): what each role of a group may do with the
// group's models. As Reader, Author and Publisher it lists, downloads, synchronises (receiving,
// and sending a local change), publishes and deletes models and proposals of the fixture groups,
// and checks the refusals beyond each role's rights. Full runs nest the account preparation
// before and the account clean-up after its cases; smoke runs leave every case out.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

#include <QMap>

namespace kvo {

class YMR_SERVICE_EXPORT UtGroupModel : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtGroupModel();
    ~UtGroupModel() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    void acceptInvitations(const QList<AccountUserInfo>& users);
    // The group holds exactly these two models (as Setup found them).
    bool listsExactly(const QString& group, const QString& first, const QString& second);
    bool download(const QString& group, const QString& model, const QString& folderName);
    bool sendChange(const QString& group, const QString& model);
    // The proposal is added and sent as the administrator, then deleted on the service as role.
    bool deleteProposal(const QString& role, const QString& group, const QString& model,
                        const QString& proposal);
    bool publishAndRemove(const QString& group, const QString& model);
    bool deleteOnline(const QString& model);

    QMap<QString, AccountGroupInfo> m_groups;
    QMap<QString, ModelInfo> m_models;
};

} // namespace kvo
