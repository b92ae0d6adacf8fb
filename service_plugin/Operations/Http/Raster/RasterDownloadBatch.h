#pragma once
// Downloads of many texture files made durable together. A lone download flushes its file to disk
// before it replaces the old one, and waits for it; for a folder of small textures that wait is
// most of the time. With a batch, each OpGetRasterFile writes its file under a temporary name
// beside its place and hands it over with its open descriptor; the batch's own thread starts
// writing the files to disk a few at a time as they come, while the next ones download (woken
// once per group rather than per file: each wake-up cost the downloading thread processor time
// and, on a loaded machine, its processor). Commit then flushes all of
// them side by side (the file system joins such flushes into few journal commits, and finds most
// of the data written), renames every file into place and flushes each folder once, so after a
// crash every file is either the old or the whole new one. The batch waits for its own files only:
// a flush of the whole file system (syncfs) would also wait for every other write on it, the
// model's git objects and database just written and any other program's (0.46 s of a
// synchronisation of 50,000 buildings that downloaded 100 textures). Folders on the way are made and
// checked once per batch (TextureFolder), and checked again once per folder at the commit.
//
// The commit may run on a thread of its own (StartCommit) while the caller downloads the next
// folder into another batch; FinishCommit waits for it and only then are the files durable.
//
// A batch dropped without Commit (a download failed, the user cancelled) removes its temporary
// files and leaves the texture folder as it was; one dropped while its commit runs waits for
// the commit. Belongs to one thread.

#include "service_plugin/ServicePluginExport.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <memory>
#include <thread>

namespace kvo {

class YMR_SERVICE_EXPORT RasterDownloadBatch
{
public:
    RasterDownloadBatch();
    ~RasterDownloadBatch();
    RasterDownloadBatch(const RasterDownloadBatch&) = delete;
    RasterDownloadBatch& operator=(const RasterDownloadBatch&) = delete;

    // Makes the missing folders of folder (below a texture root) and checks them as
    // TextureFolder::MakeFolders does, once per folder and batch, and holds the folder for
    // staging (TextureFolder::HoldForStaging) until the batch is committed or dropped. False with
    // why when refused.
    bool PrepareFolder(const QString& folder, QString* why);
    // Takes a completely written temporary file, in target's folder, that is to replace target
    // at Commit. fd: the file's open descriptor, now the batch's to close; -1 when there is none.
    void Add(const QString& staged, const QString& target, int fd = -1);
    int Size() const { return m_files.size(); }

    // Flushes the files, renames every one into place, flushes their folders. False with why on
    // the first file that cannot be flushed or placed; files placed before it stay, the others
    // are removed.
    bool Commit(QString* why);
    // Commit on the batch's own thread: the caller goes on and collects the result with
    // FinishCommit. Nothing else may be called in between.
    void StartCommit();
    // Waits for the commit StartCommit began (or runs it, when none was begun) and gives its
    // result as Commit does.
    bool FinishCommit(QString* why);

    // Starts the early writing of a file's data to disk (sync_file_range by default): a hint, so
    // its failure fails nothing; the flush at the commit reports real write errors. Tests put a
    // failing one in its place. Before the first Add.
    using WritebackStart = int (*)(int fd);
    void SetWritebackStart(WritebackStart start) { m_writebackStart = start; }

    // Ends the threads that the commits of every batch share and waits for them (a commit under
    // way keeps its own thread and finishes). The plug-in calls it as it unloads: no thread may
    // run its code once the library is gone. Later commits start new ones.
    static void EndThreads();

private:
    struct Staged
    {
        QString staged;
        QString target;
        // Open until the commit flushed it; -1 once closed (or never kept).
        int fd = -1;
    };
    class Writeback;
    bool commitNow(QString* why);
    void removeStaged();
    void releaseFolders();

    // The folders prepared, each with the descriptor holding it for staging (or -1).
    QHash<QString, int> m_folders;
    QVector<Staged> m_files;
    std::unique_ptr<Writeback> m_writeback;
    WritebackStart m_writebackStart = nullptr;
    // Descriptors kept open for the commit; past the cap the file is opened again to flush it.
    int m_keptFiles = 0;
    std::thread m_commit;
    bool m_committed = false;
    bool m_commitResult = false;
    QString m_commitWhy;
};

} // namespace kvo
