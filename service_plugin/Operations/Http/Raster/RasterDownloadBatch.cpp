#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"

#include "service_plugin/Common/TextureFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kvo {

namespace {

QString batchText(const char* text)
{
    return QCoreApplication::translate("kvo::RasterDownloadBatch", text);
}

// The threads that flush files at the commit. Flushes wait for the disk's journal commits, not
// the processor, and the waiting flushes share the next commit: on ext4, 2,000 files of 100 KB
// written back early took 0.54-0.58 s to flush on 8 threads and 0.20-0.31 s on 16 (100 files of
// 64 KB: 0.46-0.51 s on one thread).
constexpr int kFlushThreads = 16;

// The threads that start the writing of files as they arrive: each start takes about 0.1 ms of
// processor time, so one keeps up with any download; a second only where the process has more
// than two processors to run on.
int writebackThreads()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof(cpus), &cpus) == 0 && CPU_COUNT(&cpus) <= 2) {
        return 1;
    }
    return 2;
}

// Threads kept for the flushes of every batch: a commit that started its own threads paid for
// their start and end each time (on a virtual machine about 0.1 s of processor time in a
// download of 2,000 files in ten folders). An idle thread ends after a while. Never destroyed: a
// thread may still wait on it at exit. Its threads run the plug-in's code, so the plug-in's unload
// ends and joins them (Stop) before the host unloads the library; a static destructor would not
// do, as the dynamic loader keeps the library (its unique symbols mark it not to be deleted) and
// runs it only at exit. An idle thread that ends by itself is joined by the next Run or Stop.
class FlushPool
{
public:
    static FlushPool& Instance()
    {
        static FlushPool* pool = s_pool = new FlushPool;
        return *pool;
    }
    // The pool when one was made, else null.
    static FlushPool* Existing() { return s_pool; }

    // Runs work on the calling thread and on up to helpers of the pool's threads at once, and
    // returns when every run has ended. work must share its items out itself. Fewer helpers (or
    // none) when no thread can be started.
    void Run(int helpers, const std::function<void()>& work)
    {
        if (helpers <= 0) {
            work();
            return;
        }
        Job job{&work, helpers, 0};
        std::list<std::thread> ended;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ended.swap(m_finished);
            m_jobs.push_back(&job);
            for (int missing = helpers - m_idle; missing > 0 && int(m_threads.size()) < kFlushThreads;
                 --missing) {
                // The thread moves its own handle (the iterator stays valid while the list changes)
                // only under the lock, so only once it is set.
                const auto self = m_threads.emplace(m_threads.end());
                try {
                    *self = std::thread([this, self, generation = m_generation] { serve(self, generation); });
                } catch (const std::system_error&) {
                    m_threads.erase(self);
                    break;
                }
            }
        }
        m_wake.notify_all();
        joinAll(ended);
        work();
        std::unique_lock<std::mutex> lock(m_lock);
        // Helpers not started yet are not needed any more.
        job.wanted = 0;
        m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), &job), m_jobs.end());
        m_ended.wait(lock, [&] { return job.running == 0; });
    }

    // Ends every thread and waits until each has returned: an idle one at once, one at work
    // when its share of the job is done (the job's caller does the rest). A later Run starts
    // new ones.
    void Stop()
    {
        std::list<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_generation;
            threads.splice(threads.end(), m_threads);
            threads.splice(threads.end(), m_finished);
        }
        m_wake.notify_all();
        joinAll(threads);
    }

private:
    struct Job
    {
        const std::function<void()>* work;
        int wanted;
        int running;
    };

    static void joinAll(std::list<std::thread>& threads)
    {
        for (std::thread& t : threads) {
            if (t.joinable()) {
                t.join();
            }
        }
    }

    // generation: the pool's when the thread started; once Stop changes it, the thread's handle
    // is Stop's to join and the thread returns without touching the lists.
    void serve(std::list<std::thread>::iterator self, unsigned generation)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            ++m_idle;
            const bool woken = m_wake.wait_for(lock, std::chrono::seconds(30),
                                               [&] { return generation != m_generation || !m_jobs.empty(); });
            --m_idle;
            if (generation != m_generation) {
                return;
            }
            if (!woken) {
                m_finished.splice(m_finished.end(), m_threads, self);
                return;
            }
            Job* job = m_jobs.front();
            if (--job->wanted <= 0) {
                m_jobs.pop_front();
            }
            ++job->running;
            lock.unlock();
            (*job->work)();
            lock.lock();
            --job->running;
            m_ended.notify_all();
        }
    }

    static std::atomic<FlushPool*> s_pool;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<Job*> m_jobs;
    // The threads started and not yet joined, and those of them that ended idle.
    std::list<std::thread> m_threads;
    std::list<std::thread> m_finished;
    unsigned m_generation = 0;
    int m_idle = 0;
};

std::atomic<FlushPool*> FlushPool::s_pool{nullptr};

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

// Descriptors a batch keeps open from the download to the commit's flush: a share of the
// process's limit, so that two batches (one committing while the next downloads) leave plenty.
int keptFilesCap()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 256;
    }
    return int(std::min<rlim_t>(limit.rlim_cur / 8, 256));
}

int startWriteback(int fd)
{
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Flushes the data of every file to disk and closes its kept descriptor. The flushes run side by
// side, so that the file system commits its journal once for many of them rather than once per
// file. False with the first failure's reason.
template <typename File> bool flushFiles(QVector<File>& files, QString* why)
{
    std::atomic<int> nextFile{0};
    std::mutex failureLock;
    QString failure;
    const auto work = [&] {
        for (int i = nextFile++; i < files.size(); i = nextFile++) {
            File& file = files[i];
            QString reason;
            if (file.fd >= 0) {
                if (::fdatasync(file.fd) != 0) {
                    reason = batchText("Unable to write \"%1\": %2")
                                 .arg(file.staged, QString::fromLocal8Bit(std::strerror(errno)));
                }
                ::close(file.fd);
                file.fd = -1;
            } else {
                reason = onFile(file.staged, [](int fd) { return ::fdatasync(fd) == 0; });
            }
            if (!reason.isEmpty()) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (failure.isEmpty()) {
                    failure = reason;
                }
            }
        }
    };
    FlushPool::Instance().Run(std::min(kFlushThreads, files.size()) - 1, work);
    if (!failure.isEmpty() && why) {
        *why = failure;
    }
    return failure.isEmpty();
}

} // namespace

// Starts the writing of the files handed to it on its own threads, in the order they came, so the
// calling thread goes on downloading and the commit's flushes find the data written. The threads
// are woken once kWakeFiles files wait (and by Wait), not for each file: a wake-up costs the
// caller a system call and the woken thread its start, and the woken thread often took the
// caller's processor (2,000 files of 100 KB: the downloading thread was preempted about 1,250
// times with a wake-up per file, about 250 with one per group).
class RasterDownloadBatch::Writeback
{
public:
    struct Item
    {
        // The file's descriptor, or -1: the file is opened by path for the hint.
        int fd = -1;
        // The descriptor is the writeback's to close after the hint (not kept for the commit).
        bool close = false;
        QString path;
    };

    explicit Writeback(WritebackStart start) : m_start(start ? start : &startWriteback) {}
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
        for (const Item& item : m_queue) {
            if (item.close) {
                ::close(item.fd);
            }
        }
    }
    void Add(Item item)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(std::move(item));
            if (m_queue.size() < kWakeFiles) {
                return;
            }
            startThreads();
        }
        m_wake.notify_one();
    }
    // Has every file handed over begin its writing, and waits until each has.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_queue.empty() && m_busy == 0) {
            return;
        }
        startThreads();
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
    }

private:
    static constexpr size_t kWakeFiles = 8;

    // Under the lock.
    void startThreads()
    {
        static const size_t threads = size_t(writebackThreads());
        if (m_threads.size() < threads && m_queue.size() > m_idle) {
            m_threads.emplace_back([this] { run(); });
        }
    }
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
            const Item item = m_queue.front();
            m_queue.pop_front();
            ++m_busy;
            lock.unlock();
            // Only a hint: a failure here (or a file gone) fails nothing; the flush at the
            // commit reports real write errors.
            if (item.fd >= 0) {
                m_start(item.fd);
                if (item.close) {
                    ::close(item.fd);
                }
            } else {
                const int fd = ::open(QFile::encodeName(item.path).constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    m_start(fd);
                    ::close(fd);
                }
            }
            lock.lock();
            if (--m_busy == 0 && m_queue.empty()) {
                m_done.notify_all();
            }
        }
    }

    WritebackStart m_start;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Item> m_queue;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    // Files taken from the queue whose writing is being started.
    int m_busy = 0;
    bool m_stop = false;
};

RasterDownloadBatch::RasterDownloadBatch() = default;

void RasterDownloadBatch::EndThreads()
{
    if (FlushPool* pool = FlushPool::Existing()) {
        pool->Stop();
    }
}

RasterDownloadBatch::~RasterDownloadBatch()
{
    // A commit begun goes to its end: its files are on their way into place.
    if (m_commit.joinable()) {
        m_commit.join();
    }
    // Its writeback threads end before the files go.
    m_writeback.reset();
    removeStaged();
    releaseFolders();
}

bool RasterDownloadBatch::PrepareFolder(const QString& folder, QString* why)
{
    if (m_folders.contains(folder)) {
        return true;
    }
    if (!TextureFolder::MakeFolders(folder, why)) {
        return false;
    }
    m_folders.insert(folder, TextureFolder::HoldForStaging(folder));
    return true;
}

void RasterDownloadBatch::releaseFolders()
{
    for (const int fd : qAsConst(m_folders)) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    m_folders.clear();
}

void RasterDownloadBatch::Add(const QString& staged, const QString& target, int fd)
{
    if (!m_writeback) {
        m_writeback = std::make_unique<Writeback>(m_writebackStart);
    }
    static const int cap = keptFilesCap();
    Writeback::Item item{fd, false, staged};
    if (fd >= 0 && m_keptFiles >= cap) {
        item.close = true;
        fd = -1;
    } else if (fd >= 0) {
        ++m_keptFiles;
    }
    m_files.append({staged, target, fd});
    m_writeback->Add(std::move(item));
}

bool RasterDownloadBatch::Commit(QString* why)
{
    return FinishCommit(why);
}

void RasterDownloadBatch::StartCommit()
{
    if (m_commit.joinable() || m_files.isEmpty()) {
        return;
    }
    // An exception must not leave the thread (it would end the host): it fails the commit as
    // the caller's own commit would have.
    try {
        m_commit = std::thread([this] {
            try {
                m_commitResult = commitNow(&m_commitWhy);
            } catch (const std::exception& e) {
                m_commitWhy = QString::fromLocal8Bit(e.what());
                m_commitResult = false;
            } catch (...) {
                m_commitWhy = QStringLiteral("unknown error");
                m_commitResult = false;
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: FinishCommit commits on the caller's thread instead.
    }
}

bool RasterDownloadBatch::FinishCommit(QString* why)
{
    if (!m_commit.joinable()) {
        return commitNow(why);
    }
    m_commit.join();
    if (!m_commitResult && why) {
        *why = m_commitWhy;
    }
    m_commitWhy.clear();
    return m_commitResult;
}

bool RasterDownloadBatch::commitNow(QString* why)
{
    // Every staged file is placed or removed when this returns: the folders are free again.
    struct Release
    {
        RasterDownloadBatch* batch;
        ~Release() { batch->releaseFolders(); }
    } release{this};
    if (m_files.isEmpty()) {
        return true;
    }
    if (m_writeback) {
        m_writeback->Wait();
        m_writeback.reset();
    }
    if (!flushFiles(m_files, why)) {
        removeStaged();
        return false;
    }
    m_keptFiles = 0;
    // Each folder is checked and opened once; its files are placed through that descriptor, so
    // a folder swapped for a link meanwhile cannot carry them elsewhere.
    QVector<QString> folders;
    QHash<QString, QVector<int>> filesOf;
    for (int i = 0; i < m_files.size(); ++i) {
        const QString& target = m_files.at(i).target;
        const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
        auto it = filesOf.find(folder);
        if (it == filesOf.end()) {
            folders.append(folder);
            it = filesOf.insert(folder, {});
        }
        it->append(i);
    }
    const auto failed = [&](const QString& reason) {
        if (why) {
            *why = reason;
        }
        removeStaged();
        return false;
    };
    const auto systemError = [](const QString& path) {
        return batchText("Unable to write \"%1\": %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    };
    for (const QString& folder : folders) {
        QString reason;
        if (!TextureFolder::IsSafe(folder, false, &reason)) {
            return failed(reason);
        }
        const int dir =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) {
            return failed(systemError(folder));
        }
        for (const int i : filesOf.value(folder)) {
            Staged& file = m_files[i];
            const QByteArray name = QFile::encodeName(file.target.mid(folder.size() + 1));
            const QByteArray staged = QFile::encodeName(file.staged.mid(folder.size() + 1));
            // A link or folder put in the file's place meanwhile is not replaced.
            struct stat info;
            if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISREG(info.st_mode)) {
                    reason.clear();
                    if (TextureFolder::IsSafe(file.target, true, &reason)) {
                        reason = batchText("Unable to write \"%1\": it is no regular file").arg(file.target);
                    }
                }
            } else if (errno != ENOENT) {
                reason = systemError(file.target);
            }
            if (reason.isEmpty() && ::renameat(dir, staged.constData(), dir, name.constData()) != 0) {
                reason = systemError(file.target);
            }
            if (!reason.isEmpty()) {
                ::close(dir);
                return failed(reason);
            }
            file.staged.clear();
        }
        const bool flushed = ::fsync(dir) == 0;
        const QString flushError = flushed ? QString() : systemError(folder);
        ::close(dir);
        if (!flushed) {
            return failed(flushError);
        }
    }
    m_files.clear();
    return true;
}

void RasterDownloadBatch::removeStaged()
{
    for (Staged& file : m_files) {
        if (file.fd >= 0) {
            ::close(file.fd);
            file.fd = -1;
        }
        if (!file.staged.isEmpty()) {
            QFile::remove(file.staged);
        }
    }
    m_files.clear();
    m_keptFiles = 0;
}

} // namespace kvo
