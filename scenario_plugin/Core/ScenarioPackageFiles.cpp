/*
 * Writes the parts of a scenario package that surround the generated data: "scenario.json" and
 * "metadata.json" in the scenario folder, and the web viewer's page under "html". createJsonFiles
 * has to run once the data folder is filled, because it measures what is on disk. copyWebFiles
 * copies the viewer template and then fills in where the page finds its shared resources. Both
 * report a failure as a log line and false, and leave what they already wrote for the caller to
 * remove.
 */
#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioHostAccess.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Managers/LoginManager.h"

#include "YMR_Core/DateTime.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_ViewerCore/JsonNode.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/TileManager.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

namespace kvo {

namespace {

std::string packageUtf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toUtf8().toStdString();
}

// The location of the viewer's shared resources on the service.
const QLatin1String ServiceSharedResources("/static/webviewer");
const QLatin1String SharedResourcesMarker("%SHARED_RESOURCES%");

// QSaveFile writes to a temporary file and puts it in the place of path in commit, so a short
// write or a failed commit leaves no half-written file under the final name.
bool writePackageFile(const QString& path, const std::string& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        return false;
    }
    return file.commit();
}

} // namespace

bool Scenario::createJsonFiles(const ymrv::TileManager* tiles, const std::wstring& name,
                               const std::wstring& accountId, int groupId, ymrv::ScenarioInfo& info,
                               const std::wstring& scenarioFolder,
                               const std::shared_ptr<SRSCoordSys>& databaseCS, const ymr::BBox2d& areaBox,
                               bool makePublic) const
{
    // The tiling has to be in info before info.write below puts info on disk.
    if (tiles) {
        tiles->writeToNode(info.getTiling());
    }
    // The file name is appended directly, so scenarioFolder must end with a separator.
    const std::wstring scenarioJson = scenarioFolder + L"scenario.json";
    if (!info.write(scenarioJson)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to write '" + scenarioJson + L"'.");
        return false;
    }

    // Stays empty when there is no service. This is the modification author; the creation author
    // comes from the record's own user name.
    std::string author;
    if (Service* service = Service::Instance()) {
        author = service->GetLoginManager().GetHelixidInfo().GetLoginUserName().toStdString();
    }

    ymrv::JsonNode metadata;
    ymrv::JsonNode& scenario = metadata["Scenario"];
    scenario["Name"] = packageUtf8(name);
    scenario["Description"] = packageUtf8(m_description);
    scenario["CreationDate"] = packageUtf8(m_lastEditDate);
    scenario["CreationAuthor"] = packageUtf8(m_userName);

    // Size and count of what the run wrote so far: "scenario.json" and the data folder.
    long long size = 0;
    long long files = 0;
    // Runs before "metadata.json" is written, so that file is in neither total: a "scenario.json"
    // of 2000 bytes and two data files of 500 bytes each give Size 3000 and Files 3.
    QDirIterator it(QString::fromStdWString(scenarioFolder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
        ++files;
    }
    scenario["Size"] = size;
    scenario["Files"] = files;
    scenario["Public"] = makePublic;
    if (!accountId.empty()) {
        scenario["AccountId"] = packageUtf8(accountId);
    }
    scenario["HomeThumbnail"] = m_homeThumbnail;
    ymrv::JsonNode& revision = scenario["Revision"];
    revision["ModificationDate"] = packageUtf8(DateTime::Now().ToString());
    revision["ModificationAuthor"] = author;
    revision["Version"] = 1.0;
    // An empty area leaves RegionGeometry out altogether. Otherwise a copy of the box is
    // transformed and written as four numbers in the order min x, min y, max x, max y.
    if (!areaBox.isEmpty()) {
        ymr::BBox2d box = areaBox;
        if (const SRSTransformPtr toLL84 = SRSTransform::Create(databaseCS, SRSCoordSys::Create(L"LL84"))) {
            toLL84->Transform(box);
        }
        ymrv::JsonNode& bbox = scenario["RegionGeometry"]["BBox"];
        for (double value : {box.min[0], box.min[1], box.max[0], box.max[1]}) {
            bbox.append() = value;
        }
    }
    // A group id of 0, which preview passes, means no group: the key is then absent, not 0.
    if (groupId > 0) {
        scenario["GroupId"] = groupId;
    }

    const QString metadataJson = QString::fromStdWString(scenarioFolder + L"metadata.json");
    if (!writePackageFile(metadataJson, metadata.toString())) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to write '" + metadataJson.toStdWString() + L"'.");
        return false;
    }
    return true;
}

bool Scenario::copyWebFiles(const std::wstring& scenarioFolder, bool shared) const
{
    const std::wstring resourceRoot = ScenarioHostModel::gather().resourceRoot;
    if (resourceRoot.empty()) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to access index.html template.");
        return false;
    }
    const std::wstring mobileRoot = File::ConcatPaths(resourceRoot, L"Mobile");
    const std::wstring templateFolder = File::ConcatPaths(mobileRoot, L"html");
    const std::wstring htmlFolder = File::ConcatPaths(scenarioFolder, L"html");
    // Opened before anything is copied, so a missing template page fails while the scenario folder
    // is still untouched. The text is later read from this template, not from the copy that gets
    // overwritten.
    QFile page(QString::fromStdWString(templateFolder + L"/index.html"));
    if (!page.open(QIODevice::ReadOnly)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to access index.html template.");
        return false;
    }
    if (!File::CopyDir(templateFolder, htmlFolder, File::Files | File::Recursive | File::Overwrite)) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"Failed to copy the web viewer files to '" + htmlFolder + L"'.");
        return false;
    }
    const QString target = QString::fromStdWString(htmlFolder + L"/index.html");
    // The page is UTF-8 text; only the marker changes, whatever else it holds.
    const QString location = shared ? QStringLiteral("shared") : QString(ServiceSharedResources);
    const QByteArray filled =
        QString::fromUtf8(page.readAll()).replace(SharedResourcesMarker, location).toUtf8();
    // A read-only copy of the page could not be replaced on every platform, so the attribute is
    // cleared before the filled page is written over it.
    if (!File::RemoveReadOnlyAttribute(target.toStdWString()) ||
        !writePackageFile(target, filled.toStdString())) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create index.html target.");
        return false;
    }
    // The folder lands in "html/shared", the relative location just written into the page, so that
    // a page made with shared set finds these resources beside itself and not on the service.
    if (shared &&
        !File::CopyDir(File::ConcatPaths(mobileRoot, L"shared"), File::ConcatPaths(htmlFolder, L"shared"),
                       File::Files | File::Recursive | File::Overwrite)) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"Failed to copy the web viewer's shared resources to '" + htmlFolder + L"'.");
        return false;
    }
    return true;
}

} // namespace kvo
