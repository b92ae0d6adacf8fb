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
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kvo {

namespace {

QString batchText(const char* text)
{
    return QCoreApplication::translate("kvo::RasterDownloadBatch", text);
}

// The threads that start the writing of files as they arrive, and the threads that flush them
// at the commit. Flushes wait for the disk, not the processor: more of them than processors keep
// it busy.
constexpr int kWritebackThreads = 2;
constexpr int kFlushThreads = 8;

// Runs work(path) for a file: opened read-only, work on its descriptor; empty, or why not.
template <typename Work> QString onFile(const QString& path, Work work)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !work(fd)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return batchText("Unable to write \"%1\": %2").arg(path, reason);
    }
    ::close(fd);
    return QString();
}

// Starts writing the file's data to disk without waiting for it.
QString startWriting(const QString& path)
{
    return onFile(path, [](int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0; });
}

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
            const QString reason = onFile(paths.at(i), [](int fd) { return ::fdatasync(fd) == 0; });
            if (!reason.isEmpty()) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (failure.isEmpty()) {
                    failure = reason;
                }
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

// Starts the writing of the files handed to it on its own threads, in the order they came, so the
// calling thread goes on downloading and the commit's flushes find the data written.
class RasterDownloadBatch::Writeback
{
public:
    ~Writeback()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    void Add(const QString& path)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(path);
            ++m_pending;
            if (m_threads.size() < size_t(kWritebackThreads) && m_queue.size() > m_idle) {
                m_threads.emplace_back([this] { run(); });
            }
        }
        m_wake.notify_one();
    }
    // Waits until the writing of every file handed over has started; the first failure's
    // reason, else empty.
    QString Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return m_pending == 0; });
        return m_failure;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            --m_idle;
            // Stopped: the batch is dropped with its files.
            if (m_stop) {
                return;
            }
            const QString path = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            const QString reason = startWriting(path);
            lock.lock();
            if (!reason.isEmpty() && m_failure.isEmpty()) {
                m_failure = reason;
            }
            if (--m_pending == 0) {
                m_done.notify_all();
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<QString> m_queue;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    int m_pending = 0;
    bool m_stop = false;
    QString m_failure;
};

RasterDownloadBatch::RasterDownloadBatch() = default;

RasterDownloadBatch::~RasterDownloadBatch()
{
    // Its writeback threads end before the files go.
    m_writeback.reset();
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
    if (!m_writeback) {
        m_writeback = std::make_unique<Writeback>();
    }
    m_writeback->Add(staged);
}

bool RasterDownloadBatch::Commit(QString* why)
{
    if (m_files.isEmpty()) {
        return true;
    }
    const QString failure = m_writeback ? m_writeback->Wait() : QString();
    m_writeback.reset();
    if (!failure.isEmpty()) {
        if (why) {
            *why = failure;
        }
        removeStaged();
        return false;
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
