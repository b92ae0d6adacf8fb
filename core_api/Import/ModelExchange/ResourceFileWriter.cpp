#include "core_api/Import/ModelExchange/ResourceFileWriter.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kvo::api {

namespace {
// Bytes queued before write waits (until half of them are written). Buffers come back for reuse,
// so the queue's most is memory touched fresh once: 4 MB of small models cost 1,000 more page
// faults than 1 MB, and the thread writes no faster.
constexpr size_t kMaxWaiting = size_t(1) << 20;
// A batch goes to the thread at this many files or bytes.
constexpr size_t kBatchFiles = 64;
constexpr size_t kBatchBytes = size_t(256) << 10;
// Files kept for reuse, and the largest buffer kept; larger ones are freed.
constexpr size_t kMaxKept = 4096;
constexpr size_t kMaxKeptBytes = size_t(1) << 20;
// A reused buffer much larger than the bytes it takes is given back first, so that a few large
// files met early do not stay held by thousands of small ones.
constexpr size_t kSlack = size_t(64) << 10;

std::atomic<size_t> flushEveryFiles{1000};
std::atomic<size_t> flushEveryBytes{size_t(16) << 20};

struct Job
{
    std::wstring path;
    std::wstring name;
    std::vector<uint8_t> bytes;
};

// The folder of the files last written, held open: a file is then created relative to it, and
// the system walks its path once instead of once per file. A folder that cannot be opened is
// not held; its files are opened by their whole paths, which name the reason they fail.
class HeldFolder
{
public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { release(); }

    // The folder's descriptor for path's folder (-1 when not held); leaf gets path's last part.
    int forFile(const std::wstring& path, QByteArray& leaf)
    {
        const size_t slash = path.rfind(L'/');
        if (slash == std::wstring::npos || slash + 1 == path.size()) {
            return -1;
        }
        if (m_fd < 0 || path.compare(0, slash + 1, m_path) != 0) {
            release();
            m_path.assign(path, 0, slash + 1);
            const QByteArray folder = QFile::encodeName(QString::fromStdWString(m_path));
            m_fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (m_fd >= 0) {
            leaf = QFile::encodeName(
                QString::fromWCharArray(path.data() + slash + 1, static_cast<int>(path.size() - slash - 1)));
        }
        return m_fd;
    }

    void release()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
        m_path.clear();
    }

private:
    std::wstring m_path; // with its last "/"
    int m_fd = -1;
};

// The system's reason when the file could not be written whole; empty when written.
std::string writeFile(HeldFolder& folder, const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    QByteArray leaf;
    const int at = folder.forFile(path, leaf);
    const int fd = at >= 0
                       ? ::openat(at, leaf.constData(), flags, 0666)
                       : ::open(QFile::encodeName(QString::fromStdWString(path)).constData(), flags, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::string error = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            return error;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 ? std::string() : std::string(std::strerror(errno));
}
} // namespace

struct ResourceFileWriter::State
{
    // The queueing thread's own: the batch being gathered and the jobs back for reuse.
    std::vector<Job> pending;
    size_t pendingBytes = 0;
    std::vector<Job> reusable;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Job> queued;  // handed over, not yet taken
    std::vector<Job> written; // taken and written, back for reuse
    size_t waitingBytes = 0;  // queued or being written
    bool busy = false;
    bool ending = false;
    std::vector<std::wstring> failures;

    const size_t flushFiles = flushEveryFiles;
    const size_t flushBytes = flushEveryBytes;
    size_t filesSinceFlush = 0;
    size_t bytesSinceFlush = 0;
    std::condition_variable flushWanted;
    bool flushDue = false;
    int flushFolder = -1; // on the file system flushed
    std::thread flusher;  // started by the writing thread with the first flush
    std::thread writer;

    // Gives the gathered batch to the writing thread and takes the written jobs back.
    void handOver()
    {
        if (pending.empty()) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // A full queue is let down to half before more come.
        if (waitingBytes > kMaxWaiting) {
            changed.wait(lock, [&] { return waitingBytes <= kMaxWaiting / 2; });
        }
        waitingBytes += pendingBytes;
        for (Job& job : pending) {
            queued.push_back(std::move(job));
        }
        for (Job& job : written) {
            if (reusable.size() < kMaxKept) {
                reusable.push_back(std::move(job));
            }
        }
        written.clear();
        changed.notify_all();
        lock.unlock();
        pending.clear();
        pendingBytes = 0;
    }

    void run()
    {
        HeldFolder folder;
        std::vector<Job> batch;
        std::vector<std::wstring> errors;
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return !queued.empty() || ending; });
            if (queued.empty()) {
                return;
            }
            batch.swap(queued);
            busy = true;
            lock.unlock();
            size_t bytes = 0, okFiles = 0, okBytes = 0;
            for (const Job& job : batch) {
                const std::string error = writeFile(folder, job.path, job.bytes);
                bytes += job.bytes.size();
                if (error.empty()) {
                    ++okFiles;
                    okBytes += job.bytes.size();
                } else {
                    errors.push_back(L"'" + job.name + L"' (" + kvo::U2W(error) + L")");
                }
            }
            lock.lock();
            busy = false;
            waitingBytes -= bytes;
            failures.insert(failures.end(), errors.begin(), errors.end());
            errors.clear();
            countWritten(batch.front().path, okFiles, okBytes);
            for (Job& job : batch) {
                if (written.size() < kMaxKept && job.bytes.capacity() <= kMaxKeptBytes) {
                    job.bytes.clear();
                    written.push_back(std::move(job));
                }
            }
            batch.clear();
            changed.notify_all();
        }
    }

    // Under the lock, on the writing thread: asks for a flush once enough was written since the
    // last one was asked for.
    void countWritten(const std::wstring& path, size_t files, size_t bytes)
    {
        filesSinceFlush += files;
        bytesSinceFlush += bytes;
        if (ending || files == 0 || (filesSinceFlush < flushFiles && bytesSinceFlush < flushBytes)) {
            return;
        }
        filesSinceFlush = 0;
        bytesSinceFlush = 0;
        if (!flusher.joinable()) {
            const QByteArray folder = QFile::encodeName(QString::fromStdWString(kvo::File::DirName(path)));
            flushFolder = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (flushFolder < 0) {
                return; // the import's own flush writes them
            }
            try {
                flusher = std::thread([this] { flushAlong(); });
            } catch (const std::system_error&) {
                // No thread to spare: the import's own flush writes them. An exception here, on
                // the writing thread, would end the program.
                ::close(flushFolder);
                flushFolder = -1;
                return;
            }
        }
        flushDue = true;
        flushWanted.notify_all();
    }

    // One flush per request (requests made while one runs are one more); none once the writer
    // is finishing, when the import's own flush follows.
    void flushAlong()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            flushWanted.wait(lock, [&] { return flushDue || ending; });
            if (ending) {
                return;
            }
            flushDue = false;
            lock.unlock();
            ::syncfs(flushFolder);
            lock.lock();
        }
    }
};

ResourceFileWriter::ResourceFileWriter() : m(std::make_unique<State>())
{
    m->pending.reserve(kBatchFiles);
    m->writer = std::thread([state = m.get()] { state->run(); });
}

ResourceFileWriter::~ResourceFileWriter()
{
    finish();
}

void ResourceFileWriter::SetFlushEvery(size_t files, size_t bytes)
{
    flushEveryFiles = files;
    flushEveryBytes = bytes;
}

void ResourceFileWriter::write(const std::wstring& path, const std::wstring& name, const uint8_t* data,
                               size_t size)
{
    Job job;
    if (!m->reusable.empty()) {
        job = std::move(m->reusable.back());
        m->reusable.pop_back();
        if (job.bytes.capacity() > 4 * size + kSlack) {
            std::vector<uint8_t>().swap(job.bytes);
        }
    }
    job.path.assign(path);
    job.name.assign(name);
    job.bytes.assign(data, data + size);
    m->pendingBytes += size;
    m->pending.push_back(std::move(job));
    if (m->pending.size() >= kBatchFiles || m->pendingBytes >= kBatchBytes) {
        m->handOver();
    }
}

void ResourceFileWriter::drain()
{
    m->handOver();
    std::unique_lock<std::mutex> lock(m->mutex);
    m->changed.wait(lock, [&] { return m->queued.empty() && !m->busy; });
}

std::vector<std::wstring> ResourceFileWriter::finish()
{
    m->handOver();
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->ending = true;
        m->changed.notify_all();
        m->flushWanted.notify_all();
    }
    if (m->writer.joinable()) {
        m->writer.join();
    }
    // Started by the writing thread only, so known once it ended.
    if (m->flusher.joinable()) {
        m->flusher.join();
    }
    if (m->flushFolder >= 0) {
        ::close(m->flushFolder);
        m->flushFolder = -1;
    }
    return m->failures;
}

} // namespace kvo::api
