/*
 * Keeps the terrain-texture folders of a model in step between the local disk and the service's
 * store. GetModelRasterInformation fills a ModelRasterView with the folder names known to the
 * model's data sources, to the service's records and to the disk; CompareModelRasterFolders then
 * picks an action per folder, and CompareModelRasterFiles breaks it down to files by their dates.
 * The resulting maps feed the upload, download and delete methods, which need the model's lock.
 * Each transfer ends by giving the folder's record and the local folder the newest store date,
 * because equal dates are what lets the next comparison skip the folder.
 */
#include "service_plugin/Managers/Model/ModelRasterManager.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Common/TextureFolder.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/DataSourceDiffer.h"
#include "service_plugin/Managers/Model/ModelResourceManager.h"
#include "service_plugin/Operations/Http/Raster/OpDeleteRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpListRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpPutRasterFile.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/ProgressHandler.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Git/GitRepo.h"

#include <QDir>
#include <QHash>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace kvo {

namespace {

// Keys of the action map that CompareModelRasterFolders hands to CompareModelRasterFiles; both
// must use these constants, since a key spelled otherwise would simply yield an empty list.
const QString kUpload = QStringLiteral("Upload");
const QString kDownload = QStringLiteral("Download");
const QString kDeleteRemote = QStringLiteral("DeleteRemote");
const QString kDeleteLocal = QStringLiteral("DeleteLocal");

// Length of each single file's own progress, which its handler maps onto that file's slice of the
// whole transfer.
const qint64 kFileSteps = 1000000;

// The level is tested first so that the conversion to a wide string is spared when debug logging
// is off; the caller has built the text by then in either case.
void debugRaster(const QString& text)
{
    if (log::isEnabled(log::Debug)) {
        KVO_LOG_DEBUG(logsrc::ModelRasterManager, text.toStdWString());
    }
}

// Takes the caller's __LINE__, so the exception names the step that failed and not this helper. A
// reason is appended after a space; an empty one leaves the text as it is.
[[noreturn]] void failBecause(int line, ServiceErrorCode code, const QString& text,
                              const QString& reason = QString())
{
    throw ServiceException(logsrc::ModelRasterManager, line, code,
                           (reason.isEmpty() ? text : text + QLatin1Char(' ') + reason).toStdWString());
}

// Why a download failed: a get reads no error body, so its own message is mostly empty; then the
// service's status, or the network's error where no answer came.
QString downloadFailure(const OpGetRasterFile& get, const QString& key)
{
    if (!get.GetErrorMessage().isEmpty()) {
        return get.GetErrorMessage();
    }
    if (get.GetHttpStatus() > 0) {
        return ModelRasterManager::tr("The service answered HTTP %1 for \"%2\".")
            .arg(get.GetHttpStatus())
            .arg(key);
    }
    // valueToKey gives null for a value the enum does not name; the number is shown then.
    const char* error = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(get.GetError());
    return ModelRasterManager::tr("No answer from the service for \"%1\" (%2).")
        .arg(key, error ? QString::fromLatin1(error) : QString::number(get.GetError()));
}

// Local and store times are logged in the same zone and to the second, the precision at which
// SameSecond and EarlierSecond compare them.
QString utcText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

bool containsIgnoringCase(const QStringList& list, const QString& text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

// The transfers' common frame: a progress step per file and a per-file host report.
struct TransferFrame
{
    // A reference to the transfer's handler, so the frame must not outlive it.
    ProgressHandler& handler;
    qint64 total = 0;
    // Width of one file's slice. The division drops the remainder: a range of 100 with 3 files
    // gives 33, so the last slice ends at 99. The transfers therefore set the end value themselves
    // when they finish.
    qint64 step = 0;
    // Raised before each file is handled, so it counts from 1: file n covers the range from (n -
    // 1) * step to n * step.
    qint64 index = 0;

    TransferFrame(ProgressHandler& progress, qint64 count) : handler(progress), total(count)
    {
        // The total can be 0 although there are folders, namely when all their lists are empty;
        // the divisor 1 avoids a division by zero.
        step = (handler.GetEnd() - handler.GetStart()) / (total > 0 ? total : 1);
    }
};

// The opening of a transfer of the folders' lists: with nothing to move the progress ends and
// there is no frame; without a lock it fails with the text `unlocked`; otherwise the progress
// shows the description and the frame counts every item.
template <typename Lists>
std::optional<TransferFrame> openTransfer(const Lists& folders, const ModelRasterManager::LockTask& task,
                                          ProgressHandler& progress, const QString& unlocked,
                                          const QString& description)
{
    // Only a map without folders ends here, and it does so before the lock is asked for. A folder
    // with an empty list goes on, because its record and date may still have to be brought up to
    // date.
    if (folders.isEmpty()) {
        progress.UpdateValue(progress.GetEnd());
        return std::nullopt;
    }
    // A task that exists but holds no lock id counts as unlocked, the same as no task.
    if (!task || task->GetLockId().isEmpty()) {
        failBecause(__LINE__, SEC_RASTER_TRANSFER, unlocked);
    }
    progress.UpdateDescription(description);
    qint64 count = 0;
    for (const auto& list : folders) {
        count += list.size();
    }
    return std::make_optional<TransferFrame>(progress, count);
}

// The readable sub-folders (folders true) or files of a folder below the texture root, in name
// order; a download's staged files only with staged true. The folder must be reached through real
// folders only, and a symbolic link in it is refused rather than skipped: it can only come from
// outside, and following it would read or change files outside the model.
QList<QFileInfo> plainEntries(const QString& folder, bool folders, int line, bool staged = false)
{
    TextureFolder::Require(folder, false, logsrc::ModelRasterManager.wide, line);
    QList<QFileInfo> kept;
    const QDir dir(folder);
    // QDir::System makes Qt list links whose target is gone as well; without it such a link would
    // be missing from the list and escape the check below.
    for (const QFileInfo& entry : dir.entryInfoList(
             QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        if (entry.isSymLink()) {
            TextureFolder::Require(entry.absoluteFilePath(), !folders, logsrc::ModelRasterManager.wide, line);
        }
        // A download's staged file left by a killed client is no texture: uploaded, it would
        // reach every member as one; a folder's local delete removes it with the rest.
        if (entry.isReadable() &&
            (folders ? entry.isDir()
                     : entry.isFile() && (staged || !TextureFolder::IsStagedName(entry.fileName())))) {
            kept.append(entry);
        }
    }
    return kept;
}

// The latest store date of the objects, in UTC; null without objects.
QDateTime newestOf(const QList<RasterOperation::ContentInfo>& objects)
{
    // A null date counts as earlier than a valid one, so objects without a date never displace one
    // that has it. Of two dates within the same second the first is kept.
    QDateTime newest;
    for (const RasterOperation::ContentInfo& object : objects) {
        if (!newest.isValid() || ModelRasterManager::EarlierSecond(newest, object.LastModified)) {
            newest = object.LastModified.toUTC();
        }
    }
    return newest;
}

// The folder holds the objects and nothing else: each object's file with the object's date (to the
// second), and no other texture file.
bool holdsListing(const QString& folder, const QList<RasterOperation::ContentInfo>& objects)
{
    // The folder's files as a comparison lists them; one it would refuse is not in step either.
    QList<QFileInfo> files;
    try {
        // Staged files are left out, so the remains of a broken download do not make the folder
        // count as different.
        files = plainEntries(folder, false, __LINE__);
    } catch (const ServiceException&) {
        return false;
    }
    QHash<QString, QDateTime> local;
    for (const QFileInfo& entry : files) {
        local.insert(entry.fileName(), entry.lastModified().toUTC());
    }
    // Equal counts together with the search below rule out extra files: with a, b and c on disk
    // and only a and b in the store, 3 differs from 2 and the folder is not in step.
    if (local.size() != objects.size()) {
        return false;
    }
    for (const RasterOperation::ContentInfo& object : objects) {
        const auto found =
            local.constFind(ModelRasterManager::GetRasterFileInfo(object, ModelRasterManager::FileName));
        // The date must match as well as the name: a file changed here after its transfer has the
        // right name but is not what the store holds.
        if (found == local.constEnd() ||
            !ModelRasterManager::SameSecond(found.value(), object.LastModified)) {
            return false;
        }
    }
    return true;
}

// The warning for a folder left out; who recorded it when a record names it.
QString skippedFolderText(const QString& name, const QString& recordedBy)
{
    // Control characters are shown as replacement marks: the text must not break the message.
    QString shown = name;
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    // Without a user the name is taken to come from a data source; GetModelRasterInformation
    // passes an empty one for those.
    return recordedBy.isEmpty()
               ? ModelRasterManager::tr(
                     "The terrain-texture folder \"%1\" named by a data source of the model was "
                     "skipped: it is no plain folder name.")
                     .arg(shown)
               : ModelRasterManager::tr(
                     "The terrain-texture folder \"%1\" recorded by %2 was skipped: it is no "
                     "plain folder name.")
                     .arg(shown, recordedBy);
}

// Writes the warning to the log and also collects it, so that the caller can show it to the user.
void warnSkipped(const QString& text, QStringList& skipped)
{
    KVO_LOG_WARN(logsrc::ModelRasterManager, text.toStdWString());
    skipped.append(text);
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Folder names come from service records and data sources and are joined into local paths and
// store prefixes, where ".." or "a/b" would lead to another folder. The length is counted in UTF-8
// bytes, not characters: 128 letters of two bytes each make 256 and are refused.
bool ModelRasterManager::IsPlainFolderName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.toUtf8().size() > 255) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

ModelRasterManager::ModelRasterManager() = default;

ModelRasterManager::~ModelRasterManager() = default;

// Compares whole seconds since the epoch, so the time zone and fractions that only one side keeps
// do not matter: 10:00:00.100 equals 10:00:00.900, while 10:00:00.999 and 10:00:01.000 differ. Two
// invalid dates are equal; an invalid and a valid one are not.
bool ModelRasterManager::SameSecond(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid()) {
        return a.isValid() == b.isValid();
    }
    return a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
}

// An invalid date is earlier than a valid one. For two dates exactly one holds: the same second, a
// earlier, or b earlier. The comparisons below rely on this when they take the plain else branch
// as "the other side is newer".
bool ModelRasterManager::EarlierSecond(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid()) {
        return !a.isValid() && b.isValid();
    }
    return a.toSecsSinceEpoch() < b.toSecsSinceEpoch();
}

// The enum's value is the position in the key split at its slashes, so the order of the enum must
// follow the layout of the keys. A key with too few parts gives an empty string: with three parts,
// position 3 is already outside.
QString ModelRasterManager::GetRasterFileInfo(const RasterOperation::ContentInfo& entry, RasterFileInfo part)
{
    const QStringList parts = entry.Key.split(QLatin1Char('/'));
    return static_cast<int>(part) < parts.size() ? parts.at(static_cast<int>(part)) : QString();
}

// Collects the folder names the model still uses, from the open branch and from the other
// branches, each once regardless of case. Without a database the list is empty, and
// CompareModelRasterFolders would then plan the deletion of each folder it finds, so a comparison
// needs the database set.
QStringList ModelRasterManager::GetValidRasterFolders(Database* database, GitRepo* repository)
{
    QStringList folders;
    if (!database) {
        return folders;
    }
    // The two kinds of target whose data sources own a texture folder; the same list filters the
    // open branch here and the branch differences below.
    const QStringList classes = {QString::fromWCharArray(TerrainTexture::ClassName()),
                                 QString::fromWCharArray(TerrainSurface::ClassName())};
    DataSource source(database);
    if (source.querySequential()) {
        while (source.readNext()) {
            const QString target = QString::fromStdWString(source.getTargetClassName());
            const QString guid = QString::fromStdWString(source.getGUID());
            // The first spelling of a GUID is the one kept, and the later folder comparison is
            // case-sensitive, so this spelling is what has to match the folder's name.
            if (classes.contains(target) && !guid.isEmpty() && !containsIgnoringCase(folders, guid)) {
                folders.append(guid);
            }
        }
        source.endQuery();
    }
    // The folders of the proposals: the data sources that differ on another branch. A folder that
    // only a proposal uses must be kept (and published) like the open branch's own.
    std::vector<std::wstring> branches;
    std::wstring current;
    if (repository && repository->ListBranches(branches, current)) {
        for (const std::wstring& branch : branches) {
            if (branch == current) {
                // The open branch has been covered by the query above.
                continue;
            }
            // A new differ for each branch, so that GetGuids returns the findings of this branch
            // alone.
            DataSourceDiffer differ(database->FileName().c_str(), classes);
            repository->DiffBranches(current.c_str(), branch.c_str(), L"", &differ);
            for (const QString& guid : differ.GetGuids()) {
                if (!guid.isEmpty() && !containsIgnoringCase(folders, guid)) {
                    folders.append(guid);
                }
            }
        }
    }
    return folders;
}

QList<QFileInfo> ModelRasterManager::GetLocalRasterFileList(const QString& folder)
{
    // A missing folder is no error but simply holds no files: the comparison asks for folders that
    // are to be downloaded and may not exist here yet.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return {};
    }
    // What killed downloads left goes before the folder is compared with the store.
    TextureFolder::RemoveLeftovers(folder);
    return plainEntries(folder, false, __LINE__);
}

// Builds the folder-to-files map that UploadRasterData takes. Folders outside validFolders are
// left out; a valid folder without files stays in with an empty list.
ModelRasterManager::FileMap ModelRasterManager::GetLocalRasterFileMap(const QString& parentFolder,
                                                                      const QStringList& validFolders)
{
    FileMap map;
    for (const QFileInfo& entry : plainEntries(parentFolder, true, __LINE__)) {
        if (validFolders.contains(entry.fileName())) {
            map.insert(entry.fileName(), GetLocalRasterFileList(entry.absoluteFilePath()));
        }
    }
    return map;
}

// Lists one folder's objects, or those of the whole model when the folder is empty. A failed
// listing throws and never returns an empty list, because callers read an empty list as "nothing
// stored" and would delete the folder's record or upload all its files.
QList<RasterOperation::ContentInfo> ModelRasterManager::GetRemoteRasterFileList(const AccessInfo& access,
                                                                                const ModelInfo& model,
                                                                                const QString& folder)
{
    OpListRasterFile list;
    const QString prefix =
        folder.isEmpty() ? model.GetRasterUrlPath() : model.GetRasterUrlPath() + QLatin1Char('/') + folder;
    list.Initialize(access, model.GetRasterUrlRoot(), prefix, QString());
    if (!list.Execute()) {
        failBecause(__LINE__, SEC_LIST_MODEL_RESOURCES,
                    list.GetErrorMessage().isEmpty()
                        ? tr("Listing the stored textures failed (HTTP %1).").arg(list.GetHttpStatus())
                        : list.GetErrorMessage());
    }
    return list.GetContents();
}

// Starts from the service's records and makes one listing per record, so stored objects whose
// folder has no record do not appear. The warnings are logged even when skipped is null.
ModelRasterManager::ObjectMap ModelRasterManager::GetRemoteRasterFileMap(const AccessInfo& access,
                                                                         const ModelInfo& model,
                                                                         QStringList* skipped)
{
    ObjectMap map;
    QStringList warnings;
    for (const ModelResourceInfo& record :
         ModelResourceManager().ListModelResources(access, true, model.GetModelId())) {
        if (!IsPlainFolderName(record.GetResourceName())) {
            warnSkipped(skippedFolderText(record.GetResourceName(), record.GetModificationUser()), warnings);
            continue;
        }
        map.insert(record, GetRemoteRasterFileList(access, model, record.GetResourceName()));
    }
    if (skipped) {
        skipped->append(warnings);
    }
    return map;
}

// First step of a synchronisation; the view's Access, Model, RasterFolder, ModelDatabase and
// ModelRepository must be set before. The upload, download and delete lists are not cleared here,
// and CompareModelRasterFiles appends to some of them, so a view that is used again needs them
// emptied.
void ModelRasterManager::GetModelRasterInformation(ModelRasterView& view)
{
    view.RemoteFolders.clear();
    view.Skipped.clear();
    // Keyed by name, so a folder refused both as a record and as a data source is reported once.
    QMap<QString, QString> refused;
    for (const ModelResourceInfo& record :
         ModelResourceManager().ListModelResources(view.Access, true, view.Model.GetModelId())) {
        if (IsPlainFolderName(record.GetResourceName())) {
            view.RemoteFolders.insert(record.GetResourceName(), record);
        } else {
            refused.insert(record.GetResourceName(), record.GetModificationUser());
        }
    }
    view.LocalFolders.clear();
    const QDir parent(view.RasterFolder);
    debugRaster(QStringLiteral("Using parent folder: %1").arg(parent.absolutePath()));
    for (const QFileInfo& entry : plainEntries(view.RasterFolder, true, __LINE__)) {
        debugRaster(QStringLiteral("Found local folder: %1").arg(entry.fileName()));
        view.LocalFolders.insert(entry.fileName(), entry);
    }
    view.ValidFolders.clear();
    for (const QString& name : GetValidRasterFolders(view.ModelDatabase, view.ModelRepository)) {
        // A refused name stays out of ValidFolders and so never becomes a path.
        if (IsPlainFolderName(name)) {
            view.ValidFolders.append(name);
        } else if (!refused.contains(name)) {
            // Reached only when no record has this name; otherwise the entry with the user who
            // recorded it would be overwritten.
            refused.insert(name, QString());
        }
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        warnSkipped(skippedFolderText(it.key(), it.value()), view.Skipped);
    }
    // Serves only to keep CompareModelRasterFolders from warning about a surface's folder that
    // exists on neither side.
    view.HeightFolders.clear();
    if (view.ModelDatabase) {
        DataSource source(view.ModelDatabase);
        if (source.querySequential()) {
            while (source.readNext()) {
                if (source.getTargetClassName() == TerrainSurface::ClassName()) {
                    view.HeightFolders.append(QString::fromStdWString(source.getGUID()));
                }
            }
            source.endQuery();
        }
    }
}

// Decides per folder from three facts: used by the model, recorded on the service, present on
// disk. Returns false when no folder needs an action. True does not promise files to move: the
// folder dates may differ while the files agree.
bool ModelRasterManager::CompareModelRasterFolders(ModelRasterView& view)
{
    // A folder known to two or three sources appears several times here; without removeDuplicates
    // it would get its action more than once.
    QStringList names = view.ValidFolders + view.RemoteFolders.keys() + view.LocalFolders.keys();
    if (names.isEmpty()) {
        debugRaster(QStringLiteral("Short curcuit model raster; file count: %1").arg(names.size()));
        return false;
    }
    debugRaster(QStringLiteral("Total Model Raster Count:  %1").arg(names.size()));
    names.removeDuplicates();
    debugRaster(QStringLiteral("Unique Model Raster Count: %1").arg(names.size()));

    QMap<QString, QStringList> actions;
    for (const QString& action : {kUpload, kDownload, kDeleteRemote, kDeleteLocal}) {
        actions.insert(action, QStringList());
    }
    bool warned = false;
    for (const QString& f : names) {
        const bool g = view.ValidFolders.contains(f);
        const bool r = view.RemoteFolders.contains(f);
        const bool l = view.LocalFolders.contains(f);
        debugRaster(QStringLiteral("Checking folder: %1").arg(f));
        debugRaster(QStringLiteral("Git[%1] Remote[%2] Local[%3]").arg(int(g)).arg(int(r)).arg(int(l)));
        // The two tests are independent: an unused folder that exists on both sides goes into both
        // delete lists.
        if (!g) {
            if (r) {
                debugRaster(QStringLiteral("Folder delete remote... %1").arg(f));
                actions[kDeleteRemote].append(f);
            }
            if (l) {
                debugRaster(QStringLiteral("Folder delete local... %1").arg(f));
                actions[kDeleteLocal].append(f);
            }
        } else if (!r && l) {
            debugRaster(QStringLiteral("Folder upload... %1").arg(f));
            actions[kUpload].append(f);
        } else if (!r && !l) {
            // With nothing on either side there is nothing to transfer. The warning is given once
            // per comparison, however many folders are missing.
            if (!warned && !view.HeightFolders.contains(f, Qt::CaseInsensitive)) {
                KVO_LOG_WARN(
                    logsrc::ModelRasterManager,
                    std::wstring(L"The model is missing local resources, refresh your data sources."));
                warned = true;
            }
        } else if (r && !l) {
            debugRaster(QStringLiteral("Folder download... %1").arg(f));
            actions[kDownload].append(f);
        } else {
            // Both sides have the folder, so its own date is compared with the date in the record.
            // With a record of 12:00:05, a folder of 12:00:05 is skipped without any listing, one
            // of 12:00:09 becomes an upload and one of 12:00:04 a download.
            const QDateTime local = view.LocalFolders.value(f).lastModified().toUTC();
            const QDateTime remote = view.RemoteFolders.value(f).GetResourceModificationDate().toUTC();
            debugRaster(QStringLiteral("Local Time:  %1").arg(utcText(local)));
            debugRaster(QStringLiteral("Remote Time: %1").arg(utcText(remote)));
            if (SameSecond(local, remote)) {
                continue;
            }
            if (EarlierSecond(remote, local)) {
                debugRaster(QStringLiteral("Folder upload... %1").arg(f));
                // The action only chooses which side is walked first; CompareModelRasterFiles can
                // still find files to move the other way within the same folder.
                actions[kUpload].append(f);
            } else {
                debugRaster(QStringLiteral("Folder download... %1").arg(f));
                actions[kDownload].append(f);
            }
        }
    }
    bool any = false;
    for (const QStringList& list : actions) {
        any = any || !list.isEmpty();
    }
    if (!any) {
        return false;
    }
    debugRaster(QStringLiteral("Compare files..."));
    CompareModelRasterFiles(view, actions);
    return true;
}

// Turns the folder actions into file lists in the view. Deletions are decided for whole folders
// only; in a folder that stays, a file found on one side is copied to the other. A file on both
// sides goes in the direction of the newer date, or nowhere when the seconds are equal.
void ModelRasterManager::CompareModelRasterFiles(ModelRasterView& view,
                                                 const QMap<QString, QStringList>& folderActions)
{
    debugRaster(QStringLiteral("Check local deletes..."));
    for (const QString& f : folderActions.value(kDeleteLocal)) {
        debugRaster(QStringLiteral("Set folder to local delete: %1").arg(f));
        // Staged files are included here, as the folder is to go with all it holds.
        view.LocalDeletes[f] =
            plainEntries(view.LocalFolders.value(f).absoluteFilePath(), false, __LINE__, true);
        debugRaster(QStringLiteral("Local file count: %1").arg(view.LocalDeletes[f].size()));
    }
    debugRaster(QStringLiteral("Check remote deletes..."));
    for (const QString& f : folderActions.value(kDeleteRemote)) {
        debugRaster(QStringLiteral("Set folder to remote delete: %1").arg(f));
        const QList<RasterOperation::ContentInfo> remote =
            GetRemoteRasterFileList(view.Access, view.Model, f);
        // Keyed by the whole record and not just the name, because DeleteRasterData updates or
        // removes that record after the objects.
        view.RemoteDeletes[view.RemoteFolders.value(f)] = remote;
        debugRaster(QStringLiteral("Remote file count: %1").arg(remote.size()));
    }
    debugRaster(QStringLiteral("Check uploads..."));
    for (const QString& f : folderActions.value(kUpload)) {
        debugRaster(QStringLiteral("Set folder to upload: %1").arg(f));
        const QList<QFileInfo> local = GetLocalRasterFileList(view.LocalFolders.value(f).absoluteFilePath());
        const QList<RasterOperation::ContentInfo> remote =
            GetRemoteRasterFileList(view.Access, view.Model, f);
        debugRaster(QStringLiteral("Local file count:  %1").arg(local.size()));
        debugRaster(QStringLiteral("Remote file count: %1").arg(remote.size()));
        // Nothing stored means that each local file goes up; no dates need comparing.
        if (remote.isEmpty()) {
            debugRaster(QStringLiteral("None remote..."));
            view.Uploads[f] = local;
            continue;
        }
        debugRaster(QStringLiteral("Some remote..."));
        // Files are taken out as their objects turn up, so those left at the end exist only here.
        // With a, b and c on disk and b and d in the store, where the local b is newer, the
        // uploads are b, a and c and the download is d.
        QMap<QString, QFileInfo> byName;
        for (const QFileInfo& file : local) {
            byName.insert(file.fileName(), file);
        }
        QList<QFileInfo> uploads;
        QList<RasterOperation::ContentInfo> downloads;
        for (const RasterOperation::ContentInfo& object : remote) {
            const QString name = GetRasterFileInfo(object, FileName);
            // Stored but not on disk: another member may have added the file, so it is fetched and
            // not deleted from the store.
            if (!byName.contains(name)) {
                debugRaster(QStringLiteral("Add file to download??? %1").arg(name));
                downloads.append(object);
                continue;
            }
            const QDateTime localTime = byName.value(name).lastModified().toUTC();
            debugRaster(QStringLiteral("Local Time:  %1").arg(utcText(localTime)));
            debugRaster(QStringLiteral("Remote Time: %1").arg(utcText(object.LastModified)));
            if (!SameSecond(localTime, object.LastModified)) {
                if (EarlierSecond(object.LastModified, localTime)) {
                    debugRaster(QStringLiteral("Add file to upload %1").arg(name));
                    uploads.append(byName.value(name));
                } else {
                    debugRaster(QStringLiteral("Add file to download %1").arg(name));
                    downloads.append(object);
                }
            }
            // Also needed for a file with equal dates; left in the map, it would be taken for one
            // that only exists here and be uploaded again.
            byName.remove(name);
        }
        // The entry is created even when there is nothing to add, so the upload still visits the
        // folder.
        view.Uploads[f].append(uploads + byName.values());
        if (!downloads.isEmpty()) {
            // A folder without a record gets its downloads under an empty record.
            const ModelResourceInfo record = view.RemoteFolders.value(f);
            if (!view.RemoteFolders.contains(f)) {
                view.RemoteFolders.insert(QString(), record);
            }
            view.Downloads[record].append(downloads);
        }
    }
    debugRaster(QStringLiteral("Check downloads..."));
    for (const QString& f : folderActions.value(kDownload)) {
        debugRaster(QStringLiteral("Set folder to download: %1").arg(f));
        // The path is joined from the view because a folder that is only on the service has no
        // entry in LocalFolders. No slash is added, so RasterFolder must end with one.
        const QList<QFileInfo> local = GetLocalRasterFileList(view.RasterFolder + f);
        const QList<RasterOperation::ContentInfo> remote =
            GetRemoteRasterFileList(view.Access, view.Model, f);
        const ModelResourceInfo record = view.RemoteFolders.value(f);
        if (local.isEmpty()) {
            debugRaster(QStringLiteral("None local..."));
            view.Downloads[record] = remote;
            continue;
        }
        debugRaster(QStringLiteral("Some local..."));
        // The mirror image of the upload case: the objects are indexed, the local files are
        // walked, and what is left over exists only in the store.
        QMap<QString, RasterOperation::ContentInfo> byName;
        for (const RasterOperation::ContentInfo& object : remote) {
            byName.insert(GetRasterFileInfo(object, FileName), object);
        }
        QList<QFileInfo> uploads;
        QList<RasterOperation::ContentInfo> downloads;
        for (const QFileInfo& file : local) {
            const QString name = file.fileName();
            if (!byName.contains(name)) {
                debugRaster(QStringLiteral("Add file to upload??? %1").arg(name));
                uploads.append(file);
                continue;
            }
            const QDateTime localTime = file.lastModified().toUTC();
            const QDateTime remoteTime = byName.value(name).LastModified;
            if (!SameSecond(localTime, remoteTime)) {
                // Only a local file that is older than its object is replaced. If the local one is
                // newer it goes up, although the folder as a whole was marked for download.
                if (EarlierSecond(localTime, remoteTime)) {
                    debugRaster(QStringLiteral("Add file to download %1").arg(name));
                    downloads.append(byName.value(name));
                } else {
                    debugRaster(QStringLiteral("Add file to upload %1").arg(name));
                    uploads.append(file);
                }
            }
            byName.remove(name);
        }
        // Unlike the downloads below, an empty list makes no entry, which spares a second pass
        // over a folder that the download already brings up to date.
        if (!uploads.isEmpty()) {
            view.Uploads[f].append(uploads);
        }
        // Creates the entry even without files. That matters for a folder whose date alone is
        // behind: DownloadRasterData then moves nothing but still sets the folder's date, so the
        // next comparison can skip it.
        view.Downloads[record].append(downloads + byName.values());
    }
}

// Called before each file, so a cancel or a failed lock stops the transfer between two files. A
// cancel is reported first when both apply. A failure of the lock carries SEC_RASTER_UPLOAD in
// downloads and deletes too.
void ModelRasterManager::CheckInterruption(const ProgressHandler& progress, const LockTask& task)
{
    if (progress.IsInterrupted()) {
        failBecause(__LINE__, SEC_CANCELED, tr("The model operation has been canceled"));
    }
    if (task && task->HasException()) {
        throw ServiceException(logsrc::ModelRasterManager, __LINE__, SEC_RASTER_UPLOAD,
                               task->GetException()->message());
    }
}

// Counts tries, not repeats: 3 means one try and up to two more, without a pause between them. The
// same operation object is used again, so after a failure the caller reads the error from it. A
// null operation or a count below 1 gives false without a try.
bool ModelRasterManager::ExecuteRasterOperation(RasterOperation* operation, int attempts)
{
    if (!operation || attempts < 1) {
        return false;
    }
    bool ok = false;
    for (int i = 0; i < attempts && !ok; ++i) {
        ok = operation->Execute();
    }
    return ok;
}

// For each folder the files go up first, then they take their store dates, and then the folder's
// record and date follow. The order matters, because setFolderTime compares the dates of the files
// with the listing before it marks the folder as in step.
void ModelRasterManager::UploadRasterData(const AccessInfo& access, const ModelInfo& model, FileMap& files,
                                          LockTask& task, ProgressHandler& progress,
                                          const std::atomic<bool>* stop)
{
    std::optional<TransferFrame> frame =
        openTransfer(files, task, progress, tr("Failed to upload raster files, model has not been locked."),
                     tr("Uploading raster data..."));
    if (!frame) {
        return;
    }
    // Read once for the whole upload; SetFolderModificationDate adds the records it creates, so
    // the list stays current from folder to folder.
    QList<ModelResourceInfo> records =
        ModelResourceManager().ListModelResources(access, true, model.GetModelId());
    for (auto it = files.begin(); it != files.end(); ++it) {
        // The folder's path is taken from its first file. An empty list has none, and
        // setFolderTime then leaves without setting a date.
        const QString localFolder = it->isEmpty() ? QString() : it->first().absolutePath();
        // Each file takes its object's store date from one listing of the folder after its files
        // (a listing per file cost more than the upload itself); a transfer that stops sets the
        // dates of the files that went up before it.
        QList<QPair<QString, QString>> uploaded;
        // Filled by setUploadedTimes and passed on, so the folder's record is worked out from the
        // same listing.
        QList<RasterOperation::ContentInfo> objects;
        try {
            for (const QFileInfo& file : *it) {
                ++frame->index;
                debugRaster(QStringLiteral("Uploading file... %1").arg(file.absoluteFilePath()));
                CheckInterruption(progress, task);
                // A second way to cancel besides the progress; the pointer may be null.
                if (stop && stop->load()) {
                    failBecause(__LINE__, SEC_CANCELED, tr("The model operation has been canceled"));
                }
                // Checked again just before the file is read, since it may have been replaced by a
                // link after the folder was listed.
                TextureFolder::Require(file.absoluteFilePath(), true, logsrc::ModelRasterManager.wide,
                                       __LINE__);
                Progress fileProgress((tr("Uploading ") + file.fileName()).toStdWString(), kFileSteps, 2,
                                      true);
                ProgressHandler fileHandler(&fileProgress, 0, kFileSteps);
                // Places the file in its slice of the whole: with a range from 0 to 1000 and 4
                // files the step is 250, and the second file moves the bar from 250 to 500.
                fileHandler.SetParent(&progress, (frame->index - 1) * frame->step,
                                      frame->index * frame->step);
                progress.UpdateDescription(tr("Uploading (%1 of %2) %3...")
                                               .arg(frame->index)
                                               .arg(frame->total)
                                               .arg(file.fileName()));
                OpPutRasterFile put;
                put.Initialize(access, model.GetRasterUrlRoot(), model.GetRasterUrlPath(),
                               file.absoluteFilePath(), &fileHandler);
                if (!ExecuteRasterOperation(&put, 3)) {
                    failBecause(__LINE__, SEC_RASTER_UPLOAD, tr("Failed to upload raster files."),
                                put.GetErrorMessage());
                }
                // The key the operation stored the file under is what links the local path to its
                // entry in the listing.
                uploaded.append({file.absoluteFilePath(), put.GetObjectKey()});
                progress.Update(frame->index, frame->total);
            }
        } catch (...) {
            // Without its store date a file that went up would look older than its own object and
            // be downloaded by the next comparison.
            if (!uploaded.isEmpty()) {
                try {
                    setUploadedTimes(access, model, it.key(), uploaded, objects);
                } catch (...) {
                    // The stop's own failure is the one reported.
                }
            }
            // Passes on the failure that stopped the transfer; one from setting the dates has been
            // swallowed above.
            throw;
        }
        // If the listing failed or lacks one of the files, the record and the folder's date stay
        // as they are, so the folder is not marked as in step and is compared again.
        if (setUploadedTimes(access, model, it.key(), uploaded, objects)) {
            SetFolderModificationDate(access, model, records, it.key(), localFolder, &objects);
        }
    }
    progress.UpdateValue(progress.GetEnd());
}

// Gives each uploaded file the date of its object, so that both sides compare as equal. Returns
// false when the listing failed, which leaves objects untouched, or when a file was not in it;
// objects is filled in that second case.
bool ModelRasterManager::setUploadedTimes(const AccessInfo& access, const ModelInfo& model,
                                          const QString& folderName,
                                          const QList<QPair<QString, QString>>& uploaded,
                                          QList<RasterOperation::ContentInfo>& objects)
{
    OpListRasterFile list;
    list.Initialize(access, model.GetRasterUrlRoot(),
                    model.GetRasterUrlPath() + QLatin1Char('/') + folderName, QString());
    if (!ExecuteRasterOperation(&list, 2)) {
        return false;
    }
    objects = list.GetContents();
    QHash<QString, QDateTime> dates;
    dates.reserve(objects.size());
    for (const RasterOperation::ContentInfo& object : objects) {
        dates.insert(object.Key, object.LastModified);
    }
    bool all = true;
    for (const QPair<QString, QString>& file : uploaded) {
        const auto found = dates.constFind(file.second);
        if (found == dates.constEnd()) {
            // The remaining files still get their dates; only the result tells the caller that the
            // folder is incomplete.
            all = false;
            continue;
        }
        ServiceUtil::SetTimestamp(file.first, found.value(), false);
    }
    return all;
}

// Downloads folder by folder, with the commit of one overlapping the download of the next. For
// folders A, B and C: A downloads and starts its commit, B downloads, A is finished and dated, B
// starts its commit, and so on; the call after the loop finishes C. With writeRecords false only
// the local folder's date is set and the service's records stay untouched.
void ModelRasterManager::DownloadRasterData(const AccessInfo& access, const ModelInfo& model,
                                            const QString& modelFilesFolder, ObjectMap& objects,
                                            LockTask& task, ProgressHandler& progress, bool writeRecords)
{
    std::optional<TransferFrame> frame = openTransfer(
        objects, task, progress, tr("Failed to download raster files, model has not been locked."),
        tr("Downloading raster data..."));
    if (!frame) {
        return;
    }
    const QString base = withSlash(modelFilesFolder);
    // A folder's files are flushed to disk on the batch's own thread while the next folder
    // downloads; the folder counts as done (its dates read and set) once its commit finished.
    std::unique_ptr<RasterDownloadBatch> committing;
    // What remains to be done for the folder held in committing; the two are set and cleared
    // together.
    std::function<void()> afterCommit;
    // Waits for the pending folder and then runs its remaining work on this thread. Both variables
    // are emptied before anything can throw, so a later call, as from keepArrived, finds nothing
    // pending. If the commit failed, the work is dropped and the folder's dates are left alone.
    const auto finishCommitting = [&] {
        if (!committing) {
            return;
        }
        QString why;
        const bool committed = committing->FinishCommit(&why);
        committing.reset();
        const std::function<void()> done = std::move(afterCommit);
        // A std::function that was moved from has no defined content, so it is emptied explicitly.
        afterCommit = nullptr;
        if (!committed) {
            failBecause(__LINE__, SEC_RASTER_TRANSFER, tr("Failed to download raster files."), why);
        }
        done();
    };
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        QString folderName = it.key().GetResourceName();
        if (folderName.isEmpty() && !it->isEmpty()) {
            // Objects without a record: the folder is the one their keys name.
            folderName = GetRasterFileInfo(it->first(), RasterFileInfo(FileName - 1));
        }
        const QString localFolder = base + ServiceUtil::GetRasterDataRelativePath() + folderName;
        auto batch = std::make_unique<RasterDownloadBatch>();
        // A cancel or a failure keeps the files that arrived whole before it, as a lone download
        // would have, and finishes the folder before; the first failure is the one reported.
        const auto keepArrived = [&] {
            try {
                finishCommitting();
            } catch (const ServiceException& e) {
                // Logged and not thrown, because this runs while another failure is being handled
                // and that one must reach the caller.
                KVO_LOG_ERROR(logsrc::ModelRasterManager, e.message());
            }
            QString ignored;
            batch->Commit(&ignored);
        };
        for (const RasterOperation::ContentInfo& object : *it) {
            ++frame->index;
            const QString name = GetRasterFileInfo(object, FileName);
            debugRaster(QStringLiteral("Downloading file... %1").arg(object.Key));
            try {
                CheckInterruption(progress, task);
            } catch (...) {
                keepArrived();
                throw;
            }
            Progress fileProgress((tr("Downloading ") + name).toStdWString(), kFileSteps, 2, true);
            ProgressHandler fileHandler(&fileProgress, 0, kFileSteps);
            fileHandler.SetParent(&progress, (frame->index - 1) * frame->step, frame->index * frame->step);
            progress.UpdateDescription(
                tr("Downloading (%1 of %2) %3...").arg(frame->index).arg(frame->total).arg(name));
            OpGetRasterFile get;
            get.Initialize(access, model.GetRasterUrlRoot(), object.Key, modelFilesFolder,
                           object.LastModified.toUTC(), &fileHandler);
            get.SetExpectedSize(static_cast<qint64>(object.Size));
            get.SetBatch(batch.get());
            if (!ExecuteRasterOperation(&get, 3)) {
                keepArrived();
                failBecause(__LINE__, SEC_RASTER_TRANSFER, tr("Failed to download raster files."),
                            downloadFailure(get, object.Key));
            }
            progress.Update(frame->index, frame->total);
        }
        // Only one commit is pending at a time: the previous folder must be finished before
        // committing and afterCommit are given this one.
        finishCommitting();
        batch->StartCommit();
        committing = std::move(batch);
        const ModelResourceInfo record = it.key();
        // Runs after the loop has moved on, so the folder's name, path and record are captured as
        // copies. Access and model can be references, since the last call comes before this method
        // returns.
        afterCommit = [this, &access, &model, folderName, localFolder, record, writeRecords] {
            if (!writeRecords) {
                setFolderTime(localFolder, folderObjects(access, model, folderName, nullptr));
            } else if (record.GetResourceName().isEmpty()) {
                // An empty folder name would make the listing cover the whole model and its newest
                // date would belong to no single folder.
                if (!folderName.isEmpty()) {
                    SetNewestModificationDate(access, model, folderName, localFolder);
                }
            } else {
                // A copy, because the new date is written into the record and the captured one is
                // constant.
                ModelResourceInfo changed = record;
                SetNewestModificationDate(access, model, changed, localFolder);
            }
        };
    }
    finishCommitting();
    progress.UpdateValue(progress.GetEnd());
}

// Deletes stored objects only; no local file is removed here. After each folder the store is
// listed again: if nothing is left the record goes too, and if another member has stored something
// meanwhile the record stays with the newest date.
void ModelRasterManager::DeleteRasterData(const AccessInfo& access, const ModelInfo& model,
                                          const QString& modelFilesFolder, ObjectMap& objects, LockTask& task,
                                          ProgressHandler& progress)
{
    std::optional<TransferFrame> frame =
        openTransfer(objects, task, progress, tr("Failed to delete raster files, model has not been locked."),
                     tr("Deleting raster data..."));
    if (!frame) {
        return;
    }
    const QString base = withSlash(modelFilesFolder);
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QString localFolder =
            base + ServiceUtil::GetRasterDataRelativePath() + it.key().GetResourceName();
        for (const RasterOperation::ContentInfo& object : *it) {
            ++frame->index;
            debugRaster(QStringLiteral("Deleting file... %1").arg(object.Key));
            CheckInterruption(progress, task);
            progress.UpdateDescription(tr("Deleting (%1 of %2) %3...")
                                           .arg(frame->index)
                                           .arg(frame->total)
                                           .arg(GetRasterFileInfo(object, FileName)));
            OpDeleteRasterFile del;
            del.Initialize(access, model.GetRasterUrlRoot(), object.Key);
            if (!ExecuteRasterOperation(&del, 2)) {
                failBecause(__LINE__, SEC_RASTER_TRANSFER, tr("Failed to delete raster files."),
                            del.GetErrorMessage());
            }
            progress.Update(frame->index, frame->total);
        }
        // Objects without a record have nothing on the service to update.
        if (!it.key().GetResourceName().isEmpty()) {
            ModelResourceInfo record = it.key();
            SetNewestModificationDate(access, model, record, localFolder);
        }
    }
    progress.UpdateValue(progress.GetEnd());
}

// Clears the whole model's textures. The listing is made by the model's path and not by records,
// so objects whose folder has no record are deleted too.
void ModelRasterManager::DeleteAllRasterData(const AccessInfo& access, const ModelInfo& model, LockTask& task,
                                             ProgressHandler& progress)
{
    if (!task || task->GetLockId().isEmpty()) {
        failBecause(__LINE__, SEC_RASTER_TRANSFER,
                    tr("Failed to delete raster files, model has not been locked."));
    }
    progress.UpdateDescription(tr("Deleting raster data..."));
    OpListRasterFile list;
    list.Initialize(access, model.GetRasterUrlRoot(), model.GetRasterUrlPath(), QString());
    if (!list.Execute()) {
        failBecause(__LINE__, SEC_MODEL_RESOURCES, tr("Failed to delete model."), list.GetErrorMessage());
    }
    const QList<ModelResourceInfo> records =
        ModelResourceManager().ListModelResources(access, true, model.GetModelId());
    const QList<RasterOperation::ContentInfo> objects = list.GetContents();
    qint64 index = 0;
    for (const RasterOperation::ContentInfo& object : objects) {
        ++index;
        CheckInterruption(progress, task);
        progress.UpdateDescription(tr("Deleting (%1 of %2) %3...")
                                       .arg(index)
                                       .arg(objects.size())
                                       .arg(GetRasterFileInfo(object, FileName)));
        OpDeleteRasterFile del;
        del.Initialize(access, model.GetRasterUrlRoot(), object.Key);
        if (!ExecuteRasterOperation(&del, 2)) {
            failBecause(__LINE__, SEC_MODEL_RESOURCES, tr("Failed to delete raster file."),
                        del.GetErrorMessage());
        }
        progress.Update(index, objects.size());
    }
    // The records go last, so when the deletion of an object fails they still name the folders.
    if (!records.isEmpty()) {
        ModelResourceManager().DeleteModelResources(access, true, records);
    }
}

// Spares a request when the caller already has the folder's listing. A listing passed in must
// cover this folder alone and date from after its last change.
QList<RasterOperation::ContentInfo>
ModelRasterManager::folderObjects(const AccessInfo& access, const ModelInfo& model, const QString& folderName,
                                  const QList<RasterOperation::ContentInfo>* listed)
{
    return listed ? *listed : GetRemoteRasterFileList(access, model, folderName);
}

// Must come after the files have their final names and dates, since adding files changes the
// folder's own date and holdsListing checks theirs. With a newest object of 12:00:05 a matching
// folder gets 12:00:05 and is skipped next time; any other gets 12:00:04, is older than its record
// and has its files compared.
void ModelRasterManager::setFolderTime(const QString& localFolderPath,
                                       const QList<RasterOperation::ContentInfo>& objects)
{
    const QDateTime newest = newestOf(objects);
    const QFileInfo folder(localFolderPath);
    // Without a dated object there is no date to give, and a folder that is absent here or reached
    // through a link is left alone.
    if (!newest.isValid() || !TextureFolder::IsSafe(localFolderPath, false) || !folder.isDir()) {
        return;
    }
    // The folder's date says it is in step with the store, so it may only carry the newest date
    // when it holds exactly the listed objects. Another member's texture stored between this
    // client's comparison and the listing, or a file added here meanwhile, would otherwise never
    // be compared again: a second less makes the next synchronisation compare the folder's files.
    const QDateTime date = holdsListing(localFolderPath, objects) ? newest : newest.addSecs(-1);
    if (!SameSecond(folder.lastModified(), date)) {
        ServiceUtil::SetTimestamp(localFolderPath, date, true);
    }
}

// Updates the folder's record if there is one and adds it otherwise. The new record joins the
// list, so a later call for the same folder updates it and does not add a second one.
void ModelRasterManager::SetFolderModificationDate(const AccessInfo& access, const ModelInfo& model,
                                                   QList<ModelResourceInfo>& records,
                                                   const QString& folderName, const QString& localFolderPath,
                                                   const QList<RasterOperation::ContentInfo>* listed)
{
    bool matched = false;
    for (ModelResourceInfo& record : records) {
        if (record.GetResourceName() == folderName) {
            SetNewestModificationDate(access, model, record, localFolderPath, listed);
            matched = true;
        }
    }
    if (!matched) {
        records.append(SetNewestModificationDate(access, model, folderName, localFolderPath, listed));
    }
}

// For a folder that has a record: its date follows the newest object, and the record is deleted
// when no object is left, so that the folder no longer counts as stored. The caller's record is
// changed as well.
void ModelRasterManager::SetNewestModificationDate(const AccessInfo& access, const ModelInfo& model,
                                                   ModelResourceInfo& record, const QString& localFolderPath,
                                                   const QList<RasterOperation::ContentInfo>* listed)
{
    const QList<RasterOperation::ContentInfo> objects =
        folderObjects(access, model, record.GetResourceName(), listed);
    const QDateTime newest = newestOf(objects);
    if (!objects.isEmpty()) {
        // Saves a request when the service already has this date to the second.
        if (!SameSecond(record.GetResourceModificationDate(), newest)) {
            record.SetResourceModificationDate(newest);
            ModelResourceManager().UpdateModelResource(access, true, record);
        }
    } else {
        ModelResourceManager().DeleteModelResource(access, true, record);
    }
    // Comes after the service's record: if that update throws, the folder keeps its old date and
    // is not marked as in step.
    setFolderTime(localFolderPath, objects);
}

// For a folder that has no record yet. The record is returned even when it was not added for lack
// of objects; its date is null then.
ModelResourceInfo
ModelRasterManager::SetNewestModificationDate(const AccessInfo& access, const ModelInfo& model,
                                              const QString& folderName, const QString& localFolderPath,
                                              const QList<RasterOperation::ContentInfo>* listed)
{
    const QList<RasterOperation::ContentInfo> objects = folderObjects(access, model, folderName, listed);
    setFolderTime(localFolderPath, objects);
    const ModelResourceInfo record(model.GetModelId(), folderName, newestOf(objects));
    // Without objects there is nothing to record; a record that was never made is not deleted.
    if (!objects.isEmpty()) {
        ModelResourceManager().AddModelResource(access, true, record);
    }
    return record;
}

} // namespace kvo
