/*
 * Publishes a set of models into one group and downloads one of them per case. RunCase does no
 * more than pick the model's name; a single call then fetches it from m_group into the folder that
 * downloadFolder gives. Local originals and downloaded copies share their names and differ by
 * folder, so Cleanup has to delete them in both places.
 */
#include "service_plugin/UnitTesting/Model/UtDownloadModel.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kDownloadGroup = QStringLiteral("TestDownloadGroup");
const QString kLargeModel = QStringLiteral("Salzburg");

// Returned without a trailing slash, as the download call takes it; Cleanup appends one where it
// needs the folder as a prefix for model data.
QString downloadFolder()
{
    return UnitTestManager::GetModelDirectory() + kstr_UT_DOWNLOAD_FOLDER;
}

} // namespace

UtDownloadModel::UtDownloadModel()
{
    SetSetId(QStringLiteral("TKQ-4424"));
    SetName(QStringLiteral("Download Model"));
}

UtDownloadModel::~UtDownloadModel() = default;

bool UtDownloadModel::Setup()
{
    return Guarded(logsrc::UtDownloadModel, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::CreateModel(kstr_UT_MODEL, {});
        UnitTestManager::CreateModel(kstr_UT_MODEL_WITH_PROPOSAL, {kstr_UT_PROPOSAL});
        m_group = m_record.AddGroup(kDownloadGroup);
        m_record.Publish(kstr_UT_MODEL, m_group);
        // P04 downloads the empty model and P05 the large one; both are registered with the smoke
        // flag, so a smoke run does without these uploads.
        if (!IsSmokeTest()) {
            UnitTestManager::CreateModel(kstr_UT_MODEL_EMPTY, {});
            m_record.Publish(kstr_UT_MODEL_EMPTY, m_group);
            // The large model stays between runs; where the model directory lacks it, one is made.
            UnitTestManager::CreateModel(kLargeModel, {});
            // The local model outlives a run and may still be marked as published by an earlier
            // one. The mark is reset before the model is published into this run's group.
            UnitTestManager::ResetPublishStatus(kLargeModel, QString());
            m_record.Publish(kLargeModel, m_group);
        }
        // Only the main line goes up: the proposal stays local.
        m_record.Publish(kstr_UT_MODEL_WITH_PROPOSAL, m_group);
    });
}

bool UtDownloadModel::Cleanup()
{
    return Guarded(logsrc::UtDownloadModel, __LINE__, [this] {
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        const QString downloads = downloadFolder() + QLatin1Char('/');
        for (const QString& name : {kstr_UT_MODEL, kstr_UT_MODEL_WITH_PROPOSAL}) {
            UnitTestManager::DeleteModelData(name, QString());
        }
        for (const QString& name : {kstr_UT_MODEL, kstr_UT_MODEL_WITH_PROPOSAL}) {
            UnitTestManager::DeleteModelData(name, downloads);
        }
        if (!IsSmokeTest()) {
            UnitTestManager::DeleteModelData(kstr_UT_MODEL_EMPTY, QString());
            // Just the downloaded copy of the large model goes; its original in the model
            // directory is kept for the next run.
            UnitTestManager::DeleteModelData(kLargeModel, downloads);
            UnitTestManager::DeleteModelData(kstr_UT_MODEL_EMPTY, downloads);
        }
        // The folder is removed after the model data inside it.
        UnitTestManager::DeleteModelFolder(kstr_UT_DOWNLOAD_FOLDER);
        m_record.DeleteRecorded({m_group});
    });
}

void UtDownloadModel::Run(UtRunSet& runSet)
{
    runSet.AddCase(QStringLiteral("P04"), IsSmokeTest());
    runSet.AddCase(QStringLiteral("P05"), IsSmokeTest());
    runSet.AddCase(QStringLiteral("P06"));
    runSet.AddCase(QStringLiteral("P10"));
    RunListed(runSet);
}

bool UtDownloadModel::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    QString name;
    switch (CaseNumber(caseId)) {
    case 4:
        name = kstr_UT_MODEL_EMPTY;
        break;
    case 5:
        name = kLargeModel;
        break;
    case 6:
        name = kstr_UT_MODEL_WITH_PROPOSAL;
        break;
    case 10:
        name = kstr_UT_MODEL;
        break;
    // An unknown id returns here, before a download with an empty name could start.
    default:
        return false;
    }
    // The name is passed twice, so the copy is stored under the same name as the online model.
    return UnitTestManager::DownloadModel(m_group, name, true, name, downloadFolder());
}

} // namespace kvo
