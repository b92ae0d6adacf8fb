#pragma once
// Keeps a model's terrain textures in step between its local folder ("Resources/TerrainTextures/
// <folder>/<file>"), the service's object store and the service's per-folder records. After a
// folder has been transferred each file's time equals its object's store date, the folder's
// record carries the newest of those dates, and the local folder's time equals it too; the
// comparison relies on that, comparing in UTC at whole seconds.
//
// All work is synchronous on the caller's thread (a model flow's worker thread). Failures throw
// ServiceException: 0x108 canceled, 0xC0B a failed lock renewal (its message) or a failed upload,
// 0xC0E no lock or a failed download or deletion, 0xC08 a failed deletion of a whole model,
// 0xC0D a failed listing. Before each file the transfers check for a cancel and for a failed lock
// renewal. A transfer that stops keeps the files done so far; the current folder's record and
// date are then left as they were, so the next synchronisation compares that folder again.
//
// Folder names come from other members (data sources and the service's records): one that is no
// plain folder name is never used as a path. It is left out with a warning (logged, and handed
// to the flow for the user) naming it and the member who recorded it, and the flow goes on.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ModelResourceInfo.h"
#include "service_plugin/Managers/Model/ModelLockingTask.h"
#include "service_plugin/Managers/Model/ModelRasterView.h"
#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>

namespace kvo {

class ProgressHandler;

class YMR_SERVICE_EXPORT ModelRasterManager : public QObject
{
    Q_OBJECT
public:
    enum RasterFileInfo
    {
        FileName = 5
    };

    using FileMap = QMap<QString, QList<QFileInfo>>;
    using ObjectMap = QMap<ModelResourceInfo, QList<RasterOperation::ContentInfo>>;
    using LockTask = std::shared_ptr<ModelLockingTask>;

    ModelRasterManager();
    ~ModelRasterManager() override;

    // Whether name can be a folder of the model's textures: not empty, not "." or "..", without
    // "/", "\\" or control characters, at most 255 bytes in UTF-8.
    static bool IsPlainFolderName(const QString& name);

    // Fills the view's folders; those without a plain name go to its warnings instead.
    void GetModelRasterInformation(ModelRasterView& view);
    // True when any folder needs work; fills the view's four lists.
    bool CompareModelRasterFolders(ModelRasterView& view);

    // GUIDs of the terrain texture and terrain surface data sources of the database, then those
    // that differ on the repository's other branches (proposals), in order of first appearance,
    // without repeats (compared ignoring case). repository may be null (the database alone).
    QStringList GetValidRasterFolders(Database* database, GitRepo* repository);
    // The texture files of folder; staged files of downloads are not listed, and those killed
    // downloads left are removed (TextureFolder::RemoveLeftovers).
    QList<QFileInfo> GetLocalRasterFileList(const QString& folder);
    FileMap GetLocalRasterFileMap(const QString& parentFolder, const QStringList& validFolders);
    // Objects of one folder, or of the whole model when folder is empty.
    QList<RasterOperation::ContentInfo>
    GetRemoteRasterFileList(const AccessInfo& access, const ModelInfo& model, const QString& folder);
    // Objects of each folder the service records; a record without a plain folder name is left
    // out, with a warning appended to skipped (when given).
    ObjectMap GetRemoteRasterFileMap(const AccessInfo& access, const ModelInfo& model,
                                     QStringList* skipped = nullptr);

    // stop, when given: once it is true the upload ends before its next file, as on a cancel.
    void UploadRasterData(const AccessInfo& access, const ModelInfo& model, FileMap& files, LockTask& task,
                          ProgressHandler& progress, const std::atomic<bool>* stop = nullptr);
    // modelFilesFolder holds "Resources" (with or without a trailing "/"). writeRecords false (a
    // Reader, whom the service refuses every record change): the folders' dates are set locally
    // and no record is written.
    void DownloadRasterData(const AccessInfo& access, const ModelInfo& model, const QString& modelFilesFolder,
                            ObjectMap& objects, LockTask& task, ProgressHandler& progress,
                            bool writeRecords = true);
    void DeleteRasterData(const AccessInfo& access, const ModelInfo& model, const QString& modelFilesFolder,
                          ObjectMap& objects, LockTask& task, ProgressHandler& progress);
    void DeleteAllRasterData(const AccessInfo& access, const ModelInfo& model, LockTask& task,
                             ProgressHandler& progress);

    // Part of the key split at "/" (empty parts kept); empty when the key has fewer parts.
    static QString GetRasterFileInfo(const RasterOperation::ContentInfo& entry, RasterFileInfo part);
    // The same instant at whole seconds.
    static bool SameSecond(const QDateTime& a, const QDateTime& b);
    // a lies in an earlier second than b.
    static bool EarlierSecond(const QDateTime& a, const QDateTime& b);

private:
    void CompareModelRasterFiles(ModelRasterView& view, const QMap<QString, QStringList>& folderActions);
    // listed: the folder's objects when the caller has just listed them (else they are listed).
    void SetFolderModificationDate(const AccessInfo& access, const ModelInfo& model,
                                   QList<ModelResourceInfo>& records, const QString& folderName,
                                   const QString& localFolderPath,
                                   const QList<RasterOperation::ContentInfo>* listed = nullptr);
    void SetNewestModificationDate(const AccessInfo& access, const ModelInfo& model,
                                   ModelResourceInfo& record, const QString& localFolderPath,
                                   const QList<RasterOperation::ContentInfo>* listed = nullptr);
    ModelResourceInfo SetNewestModificationDate(const AccessInfo& access, const ModelInfo& model,
                                                const QString& folderName, const QString& localFolderPath,
                                                const QList<RasterOperation::ContentInfo>* listed = nullptr);
    void CheckInterruption(const ProgressHandler& progress, const LockTask& task);
    bool ExecuteRasterOperation(RasterOperation* operation, int attempts);

    // The folder's objects: listed when given, else listed now.
    QList<RasterOperation::ContentInfo> folderObjects(const AccessInfo& access, const ModelInfo& model,
                                                      const QString& folderName,
                                                      const QList<RasterOperation::ContentInfo>* listed);
    // Sets each uploaded file's times to its object's store date from one listing of the folder;
    // false when the listing failed or lacks one of them. objects: the listing, for the folder's date.
    bool setUploadedTimes(const AccessInfo& access, const ModelInfo& model, const QString& folderName,
                          const QList<QPair<QString, QString>>& uploaded,
                          QList<RasterOperation::ContentInfo>& objects);
    // Dates the local folder by the objects' newest store date when it holds exactly them, a second
    // earlier when not; a folder that does not exist or is not safe stays untouched.
    void setFolderTime(const QString& localFolderPath, const QList<RasterOperation::ContentInfo>& objects);
};

} // namespace kvo
