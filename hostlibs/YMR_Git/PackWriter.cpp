#include "YMR_Git/PackWriter.h"

#include "YMR_Git/Sha1Digest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <libdeflate.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

namespace kvo {

namespace {

// Below this many objects a second thread costs more than it saves: a row of a few hundred
// bytes takes 10-20 microseconds to compress (mostly the compressor clearing its tables), a
// thread about 50 to start. Also the size of a background job.
const size_t kObjectsPerThread = 64;
// Batches of fewer objects are named on the calling thread (about a microsecond each) and
// compressed in the background; larger ones (a first commit's rows) are named on every core.
const size_t kNamedAtOnce = 4096;

} // namespace

size_t PackWriter::UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<size_t>(std::max(1, std::min(CPU_COUNT(&set), 8)));
}

namespace {

void appendBigEndian32(std::string& out, uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

// Names objects: the SHA-1 of "<type> <size>\0<content>".
class ObjectNamer
{
public:
    void Name(int type, const std::string& content, char* id)
    {
        const char* const names[] = {"", "commit", "tree", "blob"};
        const std::string header = std::string(names[type]) + ' ' + std::to_string(content.size());
        m_sha1.Digest(header.c_str(), header.size() + 1, content.data(), content.size(),
                      reinterpret_cast<unsigned char*>(id));
    }

private:
    Sha1Digest m_sha1;
};

} // namespace

// Hashes and compresses a run of objects. libdeflate: zlib's stream set-up costs more than a
// row's few hundred bytes take to compress. Its fastest level: most of its time on an object of a
// few hundred bytes goes into clearing its tables, which the higher levels make larger, and a row
// packs nearly as small. Trees go in as stored blocks (a zlib stream all the same): a tree is mostly
// 20-byte object names, which do not compress, so its fastest level saved about a fifth of a
// tree's bytes for most of a small commit's compression time.
class PackWriter::ObjectPacker
{
public:
    ObjectPacker() : m_compressor(libdeflate_alloc_compressor(1)), m_store(libdeflate_alloc_compressor(0)) {}
    ~ObjectPacker()
    {
        libdeflate_free_compressor(m_compressor);
        libdeflate_free_compressor(m_store);
    }
    ObjectPacker(const ObjectPacker&) = delete;
    ObjectPacker& operator=(const ObjectPacker&) = delete;

    size_t bound(int type, size_t size) const
    {
        return 16 + libdeflate_zlib_compress_bound(coder(type), size);
    }

    // Appends the object as it goes into the pack (header and compressed data) to out; names it
    // too unless its name is known (named false).
    bool pack(int type, const std::string& content, Entry& entry, std::string& out, bool named = false)
    {
        libdeflate_compressor* const compressor = coder(type);
        if (!compressor) {
            return false;
        }
        if (!named) {
            Name(type, content, entry.id);
        }
        const size_t start = out.size();
        AppendEntryHeader(type, content.size(), out);
        const size_t data = out.size();
        out.resize(data + libdeflate_zlib_compress_bound(compressor, content.size()));
        const size_t made = libdeflate_zlib_compress(compressor, content.data(), content.size(), &out[data],
                                                     out.size() - data);
        if (made == 0) {
            out.resize(start);
            return false;
        }
        out.resize(data + made);
        entry.offset = start;
        entry.size = static_cast<uint32_t>(out.size() - start);
        entry.crc = libdeflate_crc32(0, out.data() + start, entry.size);
        return true;
    }

    // The object's name.
    void Name(int type, const std::string& content, char* id) { m_namer.Name(type, content, id); }

private:
    libdeflate_compressor* coder(int type) const
    {
        return type == static_cast<int>(Type::Tree) ? m_store : m_compressor;
    }

    libdeflate_compressor* m_compressor;
    libdeflate_compressor* m_store;
    ObjectNamer m_namer;
};

// Threads that compress the jobs of one writer in the order handed over, each with a compressor
// of its own; started as jobs come, up to the usable cores.
class PackWriter::Background
{
public:
    Background() = default;
    ~Background()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    void submit(std::unique_ptr<Job> job)
    {
        bool another = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(job.get());
            m_jobs.push_back(std::move(job));
            // Threads that are starting count as busy: a few more may start than are needed.
            another = m_threads.size() < m_cores && m_queue.size() > m_idle;
        }
        if (another) {
            m_threads.emplace_back([this] { run(); });
        }
        m_wake.notify_one();
    }

    // Every job handed over, done, in the order submitted; none is held after.
    std::vector<std::unique_ptr<Job>> takeAll()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished == m_jobs.size(); });
        m_finished = 0;
        return std::move(m_jobs);
    }

private:
    void run()
    {
        ObjectPacker packer;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            --m_idle;
            if (m_closing) {
                return;
            }
            Job* job = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            size_t bytes = 0;
            for (const Pending& p : job->objects) {
                bytes += packer.bound(p.type, p.content.size());
            }
            job->buffer.reserve(bytes);
            for (size_t i = 0; i < job->objects.size() && job->ok; ++i) {
                job->made[i].chunk = job->chunk;
                job->ok = packer.pack(job->objects[i].type, job->objects[i].content, job->made[i],
                                      job->buffer, true);
            }
            lock.lock();
            ++m_finished;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job*> m_queue;
    std::vector<std::unique_ptr<Job>> m_jobs;
    size_t m_finished = 0;
    size_t m_idle = 0;
    bool m_closing = false;
    const size_t m_cores = UsableCores();
    // Touched by the owner's thread only.
    std::vector<std::thread> m_threads;
};

// The files of a pack that Start wrote, flushed and renamed into place by a thread of their own.
struct PackWriter::Flush
{
    explicit Flush(const QString& packFolder)
        : folder(packFolder), packFile(QDir(packFolder).filePath(QStringLiteral("tmp_ymr_pack_XXXXXX"))),
          indexFile(QDir(packFolder).filePath(QStringLiteral("tmp_ymr_idx_XXXXXX")))
    {
    }
    // Flushes both files, then renames the pack and its index into place and flushes the folder.
    bool run();

    QString folder;
    // The pack's path without ".pack".
    QString base;
    QTemporaryFile packFile;
    QTemporaryFile indexFile;
    std::thread thread;
    bool ok = false;
};

PackWriter::PackWriter() = default;

PackWriter::~PackWriter()
{
    // A pack being flushed is let finish: its files are then in place or removed.
    if (m_flush && m_flush->thread.joinable()) {
        m_flush->thread.join();
    }
    // Jobs not yet begun are dropped; the threads end after the one they are on.
    m_background.reset();
}

std::string PackWriter::Hex(const std::string& id)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(id.size() * 2);
    for (const char c : id) {
        text += hex[static_cast<unsigned char>(c) >> 4];
        text += hex[static_cast<unsigned char>(c) & 0x0F];
    }
    return text;
}

void PackWriter::AppendEntryHeader(int type, size_t size, std::string& out)
{
    // 3 bits of type, then the size in groups of 4 and 7 bits, low first.
    unsigned char byte = static_cast<unsigned char>((type << 4) | (size & 0x0F));
    size >>= 4;
    while (size) {
        out += static_cast<char>(byte | 0x80);
        byte = static_cast<unsigned char>(size & 0x7F);
        size >>= 7;
    }
    out += static_cast<char>(byte);
}

void PackWriter::packAll(const std::vector<int>& types, const std::vector<const std::string*>& contents,
                         std::vector<Entry>& made, bool named)
{
    // Each thread packs its run into one buffer of its own: no allocation per object.
    const size_t threads = std::max<size_t>(1, std::min(UsableCores(), contents.size() / kObjectsPerThread));
    std::vector<std::string> chunks(threads);
    std::vector<char> ok(threads, 1);
    const uint32_t firstChunk = static_cast<uint32_t>(m_chunks.size());
    auto work = [&](size_t t) {
        PackWriter::ObjectPacker packer;
        const size_t begin = contents.size() * t / threads;
        const size_t end = contents.size() * (t + 1) / threads;
        size_t bytes = 0;
        for (size_t i = begin; i < end; ++i) {
            bytes += packer.bound(types[i], contents[i]->size());
        }
        chunks[t].reserve(bytes);
        for (size_t i = begin; i < end && ok[t]; ++i) {
            made[i].chunk = firstChunk + static_cast<uint32_t>(t);
            ok[t] = packer.pack(types[i], *contents[i], made[i], chunks[t], named);
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work, t);
    }
    work(0);
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) {
        // The compressor could not start or finish (memory): Write reports it.
        m_failed = true;
    }
    for (std::string& chunk : chunks) {
        m_chunks.push_back(std::move(chunk));
    }
}

void PackWriter::Add(Type type, const std::vector<const std::string*>& contents,
                     std::vector<std::string>& ids)
{
    ids.resize(contents.size());
    if (contents.size() < kNamedAtOnce) {
        for (size_t i = 0; i < contents.size(); ++i) {
            ids[i] = addPending(static_cast<int>(type), *contents[i]);
        }
        return;
    }
    std::vector<Entry> made(contents.size());
    packAll(std::vector<int>(contents.size(), static_cast<int>(type)), contents, made, false);
    m_entries.reserve(m_entries.size() + made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        ids[i].assign(made[i].id, sizeof made[i].id);
        m_entries.push_back(made[i]);
    }
}

void PackWriter::Take(Type type, std::vector<std::string>& contents, std::vector<std::string>& ids)
{
    if (contents.size() >= kNamedAtOnce) {
        std::vector<const std::string*> read;
        read.reserve(contents.size());
        for (const std::string& c : contents) {
            read.push_back(&c);
        }
        Add(type, read, ids);
        for (std::string& c : contents) {
            std::string().swap(c);
        }
        return;
    }
    ids.resize(contents.size());
    for (size_t i = 0; i < contents.size(); ++i) {
        ids[i] = addPending(static_cast<int>(type), std::move(contents[i]));
        contents[i].clear();
    }
}

void PackWriter::AddNamed(Type type, const std::vector<const std::string*>& contents,
                          const std::vector<std::string>& ids)
{
    if (contents.size() >= kNamedAtOnce) {
        std::vector<Entry> made(contents.size());
        for (size_t i = 0; i < made.size(); ++i) {
            std::memcpy(made[i].id, ids[i].data(), sizeof made[i].id);
        }
        packAll(std::vector<int>(contents.size(), static_cast<int>(type)), contents, made, true);
        m_entries.insert(m_entries.end(), made.begin(), made.end());
        return;
    }
    for (size_t i = 0; i < contents.size(); ++i) {
        addPending(static_cast<int>(type), *contents[i], &ids[i]);
    }
}

std::string PackWriter::Add(Type type, const std::string& content)
{
    return addPending(static_cast<int>(type), content);
}

std::string PackWriter::Name(Type type, const std::string& content)
{
    thread_local ObjectNamer namer;
    char id[SHA_DIGEST_LENGTH];
    namer.Name(static_cast<int>(type), content, id);
    return std::string(id, sizeof id);
}

std::string PackWriter::addPending(int type, std::string content, const std::string* id)
{
    Entry e;
    if (id && id->size() == sizeof e.id) {
        std::memcpy(e.id, id->data(), sizeof e.id);
    } else {
        // Named now, since the caller needs the name (a tree's parent holds it).
        if (!m_namer) {
            m_namer = std::make_unique<ObjectPacker>();
        }
        m_namer->Name(type, content, e.id);
    }
    m_pending.push_back({type, std::move(content), m_entries.size()});
    m_entries.push_back(e);
    if (m_pending.size() >= kObjectsPerThread) {
        submitPending();
    }
    return std::string(e.id, sizeof e.id);
}

void PackWriter::submitPending()
{
    if (m_pending.empty()) {
        return;
    }
    if (!m_background) {
        m_background = std::make_unique<Background>();
    }
    auto job = std::make_unique<Job>();
    job->made.resize(m_pending.size());
    for (size_t i = 0; i < m_pending.size(); ++i) {
        std::memcpy(job->made[i].id, m_entries[m_pending[i].entry].id, sizeof job->made[i].id);
    }
    job->objects = std::move(m_pending);
    m_pending.clear();
    // The job's buffer gets its place among the chunks now; the entries name it from the start.
    job->chunk = static_cast<uint32_t>(m_chunks.size());
    m_chunks.emplace_back();
    m_background->submit(std::move(job));
}

void PackWriter::finishPending()
{
    submitPending();
    if (!m_background) {
        return;
    }
    for (const std::unique_ptr<Job>& job : m_background->takeAll()) {
        if (!job->ok) {
            // The compressor could not start or finish (memory): Write reports it.
            m_failed = true;
        }
        m_chunks[job->chunk] = std::move(job->buffer);
        for (size_t i = 0; i < job->objects.size(); ++i) {
            m_entries[job->objects[i].entry] = job->made[i];
        }
    }
}

const std::vector<size_t>& PackWriter::distinct() const
{
    // Names never change once added: the same count of entries has the same order.
    if (m_distinctOf == m_entries.size() && !m_entries.empty()) {
        return m_distinct;
    }
    // By name; of objects added more than once, the first.
    std::vector<size_t>& order = m_distinct;
    order.resize(m_entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const int c = std::memcmp(m_entries[a].id, m_entries[b].id, sizeof m_entries[a].id);
        return c != 0 ? c < 0 : a < b;
    });
    order.erase(std::unique(order.begin(), order.end(),
                            [this](size_t a, size_t b) {
                                return std::memcmp(m_entries[a].id, m_entries[b].id,
                                                   sizeof m_entries[a].id) == 0;
                            }),
                order.end());
    m_distinctOf = m_entries.size();
    return order;
}

size_t PackWriter::Count() const
{
    return distinct().size();
}

std::string PackWriter::Entries(std::vector<std::string>& names)
{
    names.clear();
    finishPending();
    if (m_failed) {
        return std::string();
    }
    const std::vector<size_t>& order = distinct();
    std::vector<char> kept(m_entries.size(), 0);
    size_t bytes = 0;
    for (const size_t i : order) {
        kept[i] = 1;
        bytes += m_entries[i].size;
    }
    std::string entries;
    entries.reserve(bytes);
    names.reserve(order.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (kept[i]) {
            const Entry& e = m_entries[i];
            entries.append(m_chunks[e.chunk].data() + e.offset, e.size);
            names.emplace_back(e.id, sizeof e.id);
        }
    }
    return entries;
}

bool PackWriter::Write(const QString& packFolder, QString& error)
{
    return Start(packFolder, error) && Finish(error);
}

bool PackWriter::Start(const QString& packFolder, QString& error)
{
    if (m_flush) {
        error = QStringLiteral("The pack is being written already");
        return false;
    }
    finishPending();
    if (m_failed || m_entries.empty()) {
        error = QStringLiteral("The objects could not be compressed");
        return false;
    }
    if (!QDir().mkpath(packFolder)) {
        error = QStringLiteral("Cannot make the folder %1").arg(packFolder);
        return false;
    }
    // The pack is written as it is hashed; its name is its checksum, known at the end.
    auto flush = std::make_unique<Flush>(packFolder);
    QTemporaryFile& packFile = flush->packFile;
    QTemporaryFile& indexFile = flush->indexFile;
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    bool ok = sha && EVP_DigestInit_ex(sha, EVP_sha1(), nullptr) == 1 && packFile.open() && indexFile.open();
    auto put = [&](const char* data, size_t size) {
        ok = ok && EVP_DigestUpdate(sha, data, size) == 1 &&
             packFile.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
    };
    // Objects added twice go in once, the rest in the order added.
    const std::vector<size_t>& order = distinct();
    std::vector<char> kept(m_entries.size(), 0);
    for (const size_t i : order) {
        kept[i] = 1;
    }
    std::string header = "PACK";
    appendBigEndian32(header, 2);
    appendBigEndian32(header, static_cast<uint32_t>(order.size()));
    put(header.data(), header.size());
    std::vector<uint64_t> offsets(m_entries.size());
    uint64_t offset = header.size();
    // Objects that lie one after another in a buffer are written in one go.
    const char* run = nullptr;
    size_t runSize = 0;
    for (size_t i = 0; i < m_entries.size() && ok; ++i) {
        if (!kept[i]) {
            continue;
        }
        const Entry& e = m_entries[i];
        const char* data = m_chunks[e.chunk].data() + e.offset;
        if (run && run + runSize != data) {
            put(run, runSize);
            run = nullptr;
        }
        if (!run) {
            run = data;
            runSize = 0;
        }
        runSize += e.size;
        offsets[i] = offset;
        offset += e.size;
    }
    if (run) {
        put(run, runSize);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    ok = ok && EVP_DigestFinal_ex(sha, digest, &digestSize) == 1 && digestSize == SHA_DIGEST_LENGTH;
    EVP_MD_CTX_free(sha);
    if (!ok) {
        error = QStringLiteral("Cannot write a pack into %1").arg(packFolder);
        return false;
    }
    const std::string packId(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH);
    ok = packFile.write(packId.data(), SHA_DIGEST_LENGTH) == SHA_DIGEST_LENGTH;

    // The index: names in order with a fan-out table by first byte, then the CRCs and the offsets
    // (those past 2 GB in a table of 64-bit ones).
    std::string index("\377tOc", 4);
    appendBigEndian32(index, 2);
    uint32_t fanout[256] = {};
    for (const size_t i : order) {
        ++fanout[static_cast<unsigned char>(m_entries[i].id[0])];
    }
    uint32_t sum = 0;
    for (uint32_t& count : fanout) {
        sum += count;
        appendBigEndian32(index, sum);
    }
    for (const size_t i : order) {
        index.append(m_entries[i].id, sizeof m_entries[i].id);
    }
    for (const size_t i : order) {
        appendBigEndian32(index, m_entries[i].crc);
    }
    std::string large;
    for (const size_t i : order) {
        if (offsets[i] < 0x80000000u) {
            appendBigEndian32(index, static_cast<uint32_t>(offsets[i]));
        } else {
            appendBigEndian32(index, 0x80000000u | static_cast<uint32_t>(large.size() / 8));
            appendBigEndian32(large, static_cast<uint32_t>(offsets[i] >> 32));
            appendBigEndian32(large, static_cast<uint32_t>(offsets[i]));
        }
    }
    index += large;
    index += packId;
    SHA1(reinterpret_cast<const unsigned char*>(index.data()), index.size(), digest);
    index.append(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH);
    ok = ok && indexFile.write(index.data(), static_cast<qint64>(index.size())) ==
                   static_cast<qint64>(index.size());
    // On disk before git can see it, as git keeps its own packs. Both files' writing starts here;
    // the flushes and the renaming go on in a thread of their own until Finish.
    ok = ok && packFile.flush() && indexFile.flush();
    if (!ok) {
        error = QStringLiteral("Cannot write a pack into %1").arg(packFolder);
        return false;
    }
    ::sync_file_range(packFile.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    ::sync_file_range(indexFile.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    flush->base = QDir(packFolder).filePath(QStringLiteral("pack-") + QString::fromStdString(Hex(packId)));
    Flush* const job = flush.get();
    try {
        job->thread = std::thread([job] { job->ok = job->run(); });
    } catch (const std::system_error&) {
        // No thread to spare: the pack is flushed here.
        job->ok = job->run();
    }
    m_flush = std::move(flush);
    return true;
}

bool PackWriter::Finish(QString& error)
{
    if (!m_flush) {
        error = QStringLiteral("No pack is being written");
        return false;
    }
    if (m_flush->thread.joinable()) {
        m_flush->thread.join();
    }
    const bool ok = m_flush->ok;
    if (!ok) {
        error = QStringLiteral("Cannot write a pack into %1").arg(m_flush->folder);
    }
    m_flush.reset();
    return ok;
}

bool PackWriter::Flush::run()
{
    if (::fsync(packFile.handle()) != 0 || ::fsync(indexFile.handle()) != 0) {
        return false;
    }
    const QByteArray packPath = QFile::encodeName(base + QStringLiteral(".pack"));
    const QByteArray indexPath = QFile::encodeName(base + QStringLiteral(".idx"));
    // The same objects packed before: that pack serves.
    if (QFileInfo::exists(base + QStringLiteral(".pack")) &&
        QFileInfo::exists(base + QStringLiteral(".idx"))) {
        return true;
    }
    // git finds a pack by its index: the pack is in place first. git's packs are read-only.
    packFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    indexFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(packFile.fileName()).constData(), packPath.constData()) != 0) {
        return false;
    }
    packFile.setAutoRemove(false);
    if (std::rename(QFile::encodeName(indexFile.fileName()).constData(), indexPath.constData()) != 0) {
        std::remove(packPath.constData());
        return false;
    }
    indexFile.setAutoRemove(false);
    // The names too: the database records the commit before the ref moves, and a power cut must
    // not leave it naming objects whose pack vanished with an unwritten folder entry.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) {
        ::close(dir);
    }
    return synced;
}

} // namespace kvo
