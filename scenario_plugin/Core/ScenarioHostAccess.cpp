/*
 * Lets code on a worker thread read the host's active model, settings and boundary as plain
 * values. gather and userResourceLibraries hand a lambda to runOnGuiThread, which fills a local of
 * the caller; modelExtentGeometry queries the database on the calling thread.
 */
#include "scenario_plugin/Core/ScenarioHostAccess.h"

#include "scenario_plugin/Core/ScenarioResourceConverter.h"

#include "YMR_Data/City.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSettings>
#include <QThread>

namespace kvo {

void runOnGuiThread(const std::function<void()>& work)
{
    QCoreApplication* application = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would wait for itself forever, so the GUI
    // thread runs the work directly.
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

ScenarioHostModel ScenarioHostModel::active()
{
    ScenarioHostModel model;
    const KvoApplication* application = KvoApplication::Instance();
    const KvoDocument* document = application ? application->GetActiveDocument() : nullptr;
    const ModelCity* city = document ? document->GetCityModel() : nullptr;
    if (city) {
        model.database = city->GetDatabase();
        model.resourceRoot = city->GetFolderPath().toStdWString();
    }
    return model;
}

ScenarioHostModel ScenarioHostModel::gather()
{
    ScenarioHostModel model;
    // Capturing the local by reference works because the call returns only after the lambda has
    // run.
    runOnGuiThread([&model] { model = active(); });
    return model;
}

std::vector<std::wstring> userResourceLibraries()
{
    std::vector<std::wstring> folders;
    runOnGuiThread([&folders] {
        const KvoApplication* application = KvoApplication::Instance();
        const QSettings* settings = application ? application->GetSettings() : nullptr;
        if (!settings) {
            return;
        }
        for (const QString& folder :
             settings->value(QString::fromLatin1(ScenarioResourceConverter::ResourceLibrariesKey))
                 .toStringList()) {
            // Blank entries are dropped and the others trimmed, so " C:/lib " comes back as
            // "C:/lib".
            if (!folder.trimmed().isEmpty()) {
                folders.push_back(folder.trimmed().toStdWString());
            }
        }
    });
    return folders;
}

std::shared_ptr<GeometryBuffer> modelExtentGeometry(const ModelCity& model)
{
    const std::shared_ptr<Database> database = model.GetDatabase();
    if (!database) {
        return nullptr;
    }
    City city(database.get());
    // Only the first row is read; a failed query or an empty table gives null.
    if (!city.querySequential(nullptr, L"", true) || !city.readNext()) {
        return nullptr;
    }
    std::shared_ptr<GeometryBuffer> boundary = city.getBoundary(true);
    city.endQuery();
    return boundary;
}

} // namespace kvo
