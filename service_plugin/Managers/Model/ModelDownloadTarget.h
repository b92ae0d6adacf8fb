#pragma once
// Where a download puts a model: "<name>.sqlite" and "<name>.files" in the target folder. The
// download builds the new copy in a staging folder of its own inside the target folder (same file
// system, so the final moves are renames) and only then swaps it in: a model that was there
// stays untouched until the new one is complete, and a download that fails or is canceled leaves
// it exactly as it was.
//
// The object owns the staging folder: Discard (also run by the destructor) removes it with
// everything in it, including a replaced model moved aside by Commit. While it owns one it holds
// a lock on a file in it; a staging folder of the target folder whose lock nobody holds was left
// by a download that crashed, and Prepare removes it. Not copyable; one thread.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT ModelDownloadTarget
{
public:
    // databasePath and filesPath: the final places, both directly in the same folder.
    ModelDownloadTarget(const QString& databasePath, const QString& filesPath);
    ~ModelDownloadTarget();
    ModelDownloadTarget(const ModelDownloadTarget&) = delete;
    ModelDownloadTarget& operator=(const ModelDownloadTarget&) = delete;

    const QString& DatabasePath() const { return m_databasePath; }
    const QString& FilesPath() const { return m_filesPath; }
    // True when the database or the files folder is there (also a dangling link).
    bool Exists() const;

    // Makes the target folder when missing, removes the staging folders that crashed downloads
    // left in it, makes a new staging folder and, in that, the files folder and its temporary
    // texture folder. False with the folder that could not be made.
    bool Prepare(QString& failedFolder);
    // Inside the staging folder, named like the final ones; empty before Prepare.
    QString StagedDatabase() const;
    QString StagedFiles() const;
    // The staged files folder's name followed by "temp": receives the textures first.
    QString StagedTextures() const;

    // Moves the staged database (with its journal files) and files folder into place; what was
    // there is first moved into the staging folder. The staged database is flushed to disk first
    // (false when it cannot be, nothing moved) and the target folder's names after. When a move
    // fails, every move done is undone and false is returned.
    bool Commit();
    // Removes the staging folder; true when it is gone (or there was none).
    bool Discard();

private:
    QString m_databasePath;
    QString m_filesPath;
    QString m_staging;
    // The open lock file of the staging folder; -1 when none.
    int m_lock = -1;
};

} // namespace kvo
