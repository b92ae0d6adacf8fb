/*
 * Takes one empty model through deletion, disconnection, republication, synchronisation and a
 * second deletion, and outside smoke runs deletes two more models. The cases share that model's
 * state, so each relies on what the one listed before it left behind. Deletions go through
 * DeleteGroupModel, which finds its target by the group in m_group and the publications in
 * m_record.
 */
#include "service_plugin/UnitTesting/Model/UtDeleteModel.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

UtDeleteModel::UtDeleteModel()
{
    SetSetId(QStringLiteral("TKQ-4426"));
    SetName(QStringLiteral("Delete Model"));
}

UtDeleteModel::~UtDeleteModel() = default;

bool UtDeleteModel::Setup()
{
    return Guarded(logsrc::UtDeleteModel, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::CreateModel(kstr_UT_MODEL_EMPTY, {});
        m_group = m_record.AddGroup(QStringLiteral("TestDeleteGroup"));
        m_record.Publish(kstr_UT_MODEL_EMPTY, m_group);
        // P07 and P08 are the users of these two models; both are registered with the smoke flag.
        if (!IsSmokeTest()) {
            UnitTestManager::CreateModel(kstr_UT_MODEL, {});
            m_record.Publish(kstr_UT_MODEL, m_group);
            UnitTestManager::CreateModel(kstr_UT_MODEL_WITH_PROPOSAL, {kstr_UT_PROPOSAL});
            // Only the main line goes up.
            m_record.Publish(kstr_UT_MODEL_WITH_PROPOSAL, m_group);
        }
    });
}

bool UtDeleteModel::Cleanup()
{
    return Guarded(logsrc::UtDeleteModel, __LINE__, [this] {
        // Closed first, so that no model is open while its local data is deleted.
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::DeleteModelData(kstr_UT_MODEL_EMPTY, QString());
        if (!IsSmokeTest()) {
            UnitTestManager::DeleteModelData(kstr_UT_MODEL, QString());
            UnitTestManager::DeleteModelData(kstr_UT_MODEL_WITH_PROPOSAL, QString());
        }
        m_record.DeleteRecorded({m_group});
    });
}

void UtDeleteModel::Run(UtRunSet& runSet)
{
    // The order counts: P01 deletes the online model, P03 resets the local copy's publish status,
    // P04 publishes that copy again and N07 synchronises it. P02 must follow P04, or there is no
    // online model left for it to delete.
    for (const char* id : {"P01", "P03", "P04", "N07"}) {
        runSet.AddCase(QLatin1String(id));
    }
    for (const char* id : {"P02", "P07", "P08"}) {
        runSet.AddCase(QLatin1String(id), IsSmokeTest());
    }
    for (const char* id : {"P05", "N01", "N02", "N03", "N04", "N05", "N06"}) {
        runSet.AddUnimplementedCase(QLatin1String(id));
    }
    runSet.AddDisabledCase(QStringLiteral("P06"));
    RunListed(runSet);
}

bool UtDeleteModel::DeleteGroupModel(const QString& name)
{
    QList<ModelInfo> models;
    UnitTestManager::ListGroupModels(m_group, models);
    for (const ModelInfo& model : models) {
        // The name is matched without regard to case, and the model must also be in this run's
        // record. A model of the same name that this run did not publish is passed over and the
        // search goes on.
        if (model.GetModelName().compare(name, Qt::CaseInsensitive) == 0 &&
            m_record.IsRecorded(model.GetModelId())) {
            return UnitTestManager::DeleteModel(model);
        }
    }
    return false;
}

bool UtDeleteModel::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    switch (CaseNumber(caseId)) {
    case 1:
    case 2:
        // P02 deletes the model that P04 published again under the same name.
        return DeleteGroupModel(kstr_UT_MODEL_EMPTY);
    case 3:
        return UnitTestManager::ResetPublishStatus(kstr_UT_MODEL_EMPTY, QString());
    case 4:
        return m_record.Publish(kstr_UT_MODEL_EMPTY, m_group);
    // N07 works on the model that P04 published again and passes when the synchronisation
    // succeeds.
    case -7:
        return UnitTestManager::SynchronizeModel(m_group, kstr_UT_MODEL_EMPTY, QString(), {}, QString());
    case 7:
        return DeleteGroupModel(kstr_UT_MODEL);
    case 8:
        return DeleteGroupModel(kstr_UT_MODEL_WITH_PROPOSAL);
    default:
        return false;
    }
}

} // namespace kvo
