#pragma once
// Downloads of many texture files made durable together. A lone download flushes its file to disk
// before it replaces the old one, and waits for it; for a folder of small textures that wait is
// most of the time. With a batch, each OpGetRasterFile writes its file under a temporary name
// beside its place and hands it over; the batch's own threads start writing each file to disk as
// it comes, while the next ones download. Commit then flushes all of them side by side (the file
// system joins such flushes into few journal commits, and finds most of the data written),
// renames every file into place and flushes each folder once, so after a crash every file is
// either the old or the whole new one. Folders on the way are made and checked once per batch
// (TextureFolder).
//
// A batch dropped without Commit (a download failed, the user cancelled) removes its temporary
// files and leaves the texture folder as it was. Belongs to one thread.

#include "service_plugin/ServicePluginExport.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

namespace kvo {

class YMR_SERVICE_EXPORT RasterDownloadBatch
{
public:
    RasterDownloadBatch();
    ~RasterDownloadBatch();
    RasterDownloadBatch(const RasterDownloadBatch&) = delete;
    RasterDownloadBatch& operator=(const RasterDownloadBatch&) = delete;

    // Makes the missing folders of folder (below a texture root) and checks them as
    // TextureFolder::MakeFolders does, once per folder and batch. False with why when refused.
    bool PrepareFolder(const QString& folder, QString* why);
    // Takes a completely written temporary file that is to replace target at Commit.
    void Add(const QString& staged, const QString& target);
    int Size() const { return m_files.size(); }

    // Flushes the files, renames every one into place, flushes their folders. False with why on
    // the first file that cannot be flushed or placed; files placed before it stay, the others
    // are removed.
    bool Commit(QString* why);

private:
    struct Staged
    {
        QString staged;
        QString target;
    };
    class Writeback;
    void removeStaged();

    QSet<QString> m_folders;
    QVector<Staged> m_files;
    std::unique_ptr<Writeback> m_writeback;
};

} // namespace kvo
