/*
 * Walks one raster model through its online life: publish, download as a second copy, change and
 * synchronise, delete. The cases form a chain and are not independent, since P03 stores the online
 * model in m_model and P05, P06 and P10 synchronise against it. The run record holds the id of
 * what P03 published, which lets P07 and Cleanup tell this run's model from another of the same
 * name.
 */
#include "service_plugin/UnitTesting/Model/UtRasterData.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

UtRasterData::UtRasterData()
{
    SetSetId(QStringLiteral("TKQ-4998"));
    SetName(QStringLiteral("Raster Data"));
}

UtRasterData::~UtRasterData() = default;

bool UtRasterData::Setup()
{
    return Guarded(logsrc::UtRasterData, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        QStringList files;
        if (UnitTestManager::CreateModel(kstr_UT_RASTER_SOURCE, {})) {
            UnitTestManager::AddRasterData(kstr_UT_RASTER_SOURCE, files);
        }
        m_group = m_record.AddGroup(QStringLiteral("TestRasterGroup"));
    });
}

bool UtRasterData::Cleanup()
{
    return Guarded(logsrc::UtRasterData, __LINE__, [this] {
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::DeleteModelData(kstr_UT_RASTER_SOURCE, QString());
        UnitTestManager::DeleteModelData(kstr_UT_RASTER_TARGET, QString());
        // The online model is P07's to delete; what a failed run left of this run's goes here.
        m_record.DeleteRecorded({m_group});
    });
}

void UtRasterData::Run(UtRunSet& runSet)
{
    for (const char* id : {"P03", "P04", "P05", "P06"}) {
        runSet.AddCase(QLatin1String(id));
    }
    // P10 has to stand before P07, which deletes the online model that P10 synchronises with.
    runSet.AddCase(QStringLiteral("P10"), IsSmokeTest());
    runSet.AddCase(QStringLiteral("P07"));
    for (const char* id : {"P01", "P02", "P08", "P09", "N01", "N02", "N03"}) {
        runSet.AddUnimplementedCase(QLatin1String(id));
    }
    RunListed(runSet);
}

bool UtRasterData::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    switch (CaseNumber(caseId)) {
    case 3: {
        const bool published = m_record.Publish(kstr_UT_RASTER_SOURCE, m_group);
        // The later synchronise cases take m_model from here; without P03 they would work with an
        // unfilled ModelInfo.
        UnitTestManager::GetGroupModel(m_group, kstr_UT_RASTER_SOURCE, m_model);
        return published;
    }
    case 4:
        return UnitTestManager::DownloadModel(m_group, kstr_UT_RASTER_SOURCE, true, kstr_UT_RASTER_TARGET,
                                              UnitTestManager::GetModelDirectory());
    case 5:
        // The chain stops at the first failure, so nothing is synchronised unless the model was
        // opened and its import repeated.
        return UnitTestManager::OpenModel(kstr_UT_RASTER_SOURCE, QString()) &&
               UnitTestManager::ReimportFirstDataSource(kstr_UT_RASTER_SOURCE) &&
               UnitTestManager::SynchronizeModel(m_model, kstr_UT_RASTER_SOURCE, QString(), {});
    case 6:
        // The second copy gets no change of its own; it is synchronised after P05 has changed and
        // synchronised the source.
        return UnitTestManager::SynchronizeModel(m_model, kstr_UT_RASTER_TARGET, QString(), {});
    case 10:
        return UnitTestManager::OpenModel(kstr_UT_RASTER_SOURCE, QString()) &&
               UnitTestManager::RemoveFirstDataSource(kstr_UT_RASTER_SOURCE) &&
               UnitTestManager::SynchronizeModel(m_model, kstr_UT_RASTER_SOURCE, QString(), {});
    case 7: {
        QList<ModelInfo> models;
        UnitTestManager::ListGroupModels(m_group, models);
        bool deleted = false;
        for (const ModelInfo& model : models) {
            // A model of that name that this run did not publish is not the run's to delete.
            if (model.GetModelName().compare(kstr_UT_RASTER_SOURCE, Qt::CaseInsensitive) == 0 &&
                m_record.IsRecorded(model.GetModelId())) {
                // The id stays in the record afterwards. Cleanup deletes only recorded models that
                // the group still lists, so a model already gone is not requested again.
                deleted = UnitTestManager::DeleteModel(model);
            }
        }
        return deleted;
    }
    default:
        return false;
    }
}

} // namespace kvo
