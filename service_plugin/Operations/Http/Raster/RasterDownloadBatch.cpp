#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"

#include "service_plugin/Common/TextureFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace kvo {

namespace {

QString batchText(const char* text)
{
    return QCoreApplication::translate("kvo::RasterDownloadBatch", text);
}

// Flushes wait for the disk, not the processor: more of them than processors keep it busy.
constexpr int kFlushThreads = 8;

// Flushes the data of every file to disk. The flushes run side by side, so that the file system
// commits its journal once for many of them rather than once per file. False with the first
// failure's reason.
bool flushFiles(const QVector<QString>& paths, QString* why)
{
    std::atomic<int> nextFile{0};
    std::mutex failureLock;
    QString failure;
    const auto work = [&] {
        for (int i = nextFile++; i < paths.size(); i = nextFile++) {
            const int fd = ::open(QFile::encodeName(paths.at(i)).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fdatasync(fd) != 0) {
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                std::lock_guard<std::mutex> lock(failureLock);
                if (failure.isEmpty()) {
                    failure = batchText("Unable to write \"%1\": %2").arg(paths.at(i), reason);
                }
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    std::vector<std::thread> workers;
    const int count = std::min(kFlushThreads, paths.size());
    for (int t = 1; t < count; ++t) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& t : workers) {
        t.join();
    }
    if (!failure.isEmpty() && why) {
        *why = failure;
    }
    return failure.isEmpty();
}

// Flushes a folder's entries (the renames into it).
bool flushFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

RasterDownloadBatch::RasterDownloadBatch() = default;

RasterDownloadBatch::~RasterDownloadBatch()
{
    removeStaged();
}

bool RasterDownloadBatch::PrepareFolder(const QString& folder, QString* why)
{
    if (m_folders.contains(folder)) {
        return true;
    }
    if (!TextureFolder::MakeFolders(folder, why)) {
        return false;
    }
    m_folders.insert(folder);
    return true;
}

void RasterDownloadBatch::Add(const QString& staged, const QString& target)
{
    m_files.append({staged, target});
}

bool RasterDownloadBatch::Commit(QString* why)
{
    if (m_files.isEmpty()) {
        return true;
    }
    QVector<QString> staged;
    staged.reserve(m_files.size());
    for (const Staged& file : m_files) {
        staged.append(file.staged);
    }
    if (!flushFiles(staged, why)) {
        removeStaged();
        return false;
    }
    QSet<QString> folders;
    for (int i = 0; i < m_files.size(); ++i) {
        const Staged& file = m_files.at(i);
        // A link or folder put in the file's place meanwhile is not replaced.
        QString reason;
        if (TextureFolder::IsSafe(file.target, true, &reason) &&
            std::rename(QFile::encodeName(file.staged).constData(),
                        QFile::encodeName(file.target).constData()) != 0) {
            reason = batchText("Unable to write \"%1\": %2")
                         .arg(file.target, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (!reason.isEmpty()) {
            if (why) {
                *why = reason;
            }
            m_files.remove(0, i);
            removeStaged();
            return false;
        }
        folders.insert(QFileInfo(file.target).absolutePath());
    }
    m_files.clear();
    for (const QString& folder : folders) {
        if (!flushFolder(folder)) {
            if (why) {
                *why = batchText("Unable to write \"%1\": %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
            }
            return false;
        }
    }
    return true;
}

void RasterDownloadBatch::removeStaged()
{
    for (const Staged& file : m_files) {
        QFile::remove(file.staged);
    }
    m_files.clear();
}

} // namespace kvo
