/*
 * Streams object contents from one git process to a caller through a bounded queue. The reader
 * thread sends all ids as input, parse cuts git's output into contents, and handOver moves them to
 * m_ready, where Next takes them one by one. The queue, the flags and m_error are shared under
 * m_lock, and m_changed signals both directions: contents or the end to the caller, free room or
 * the stop to the reader. One caller at a time is expected to use Next.
 */
#include "YMR_Git/BlobStream.h"

#include "YMR_Git/GitProcess.h"

#include <QByteArray>
#include <QStringList>

#include <cstdlib>
#include <system_error>
#include <utility>

namespace kvo {

// A bad id, an empty list or a thread that does not start leaves the stream finished at once, and
// Next reports the reason. A held of 0 becomes 1, since the reader would otherwise wait for a
// queue shorter than nothing.
BlobStream::BlobStream(const QString& repository, std::vector<std::string> ids, size_t held)
    : m_ids(std::move(ids)), m_held(held > 0 ? held : 1)
{
    for (const std::string& id : m_ids) {
        // One request a line: a line break would be read as two.
        if (id.find('\n') != std::string::npos) {
            m_error = "not an object name: " + id;
            m_finished = true;
            return;
        }
    }
    if (m_ids.empty()) {
        m_finished = true;
        return;
    }
    try {
        m_thread = std::thread([this, repository] { run(repository); });
    } catch (const std::system_error& e) {
        m_error = std::string("cannot start a thread to read the objects: ") + e.what();
        m_finished = true;
    }
}

BlobStream::~BlobStream()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock so that a reader about to wait in handOver cannot miss it; join then
        // waits until run has returned, as it uses the members.
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool BlobStream::Next(std::string& content, std::string& error)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
    // Contents still queued are handed out before the end or an error is reported.
    if (m_ready.empty()) {
        error = !m_error.empty()             ? m_error
                : m_handedOut < m_ids.size() ? std::string("git cat-file stopped early")
                                             : std::string("every object was read already");
        return false;
    }
    content = std::move(m_ready.front());
    m_ready.pop_front();
    ++m_handedOut;
    // The reader waits while the caller holds back.
    if (m_ready.size() + 1 == m_held) {
        // The reader waits for a queue shorter than m_held, so just the step across that limit
        // needs a signal: with m_held 3, the take that leaves 2.
        m_changed.notify_all();
    }
    return true;
}

void BlobStream::run(const QString& repository)
{
    QByteArray input;
    for (const std::string& id : m_ids) {
        input.append(id.data(), int(id.size())).append('\n');
    }
    bool stopped = false;
    // --buffer: the answers go out in large writes, not one flush per object.
    const GitResult result = GitProcess::Stream(
        repository, {QStringLiteral("cat-file"), QStringLiteral("--batch"), QStringLiteral("--buffer")},
        input,
        [this, &stopped](const char* data, size_t size) {
            const bool parsed = parse(data, size);
            // handOver comes first, so the objects parsed before a bad answer still reach the
            // caller.
            stopped = !handOver() || !parsed;
            return !stopped;
        },
        true);
    std::lock_guard<std::mutex> lock(m_lock);
    // A parse error says more than git's result. After a stop from this side, a failing result is
    // expected and is not reported.
    if (!m_parseError.empty()) {
        m_error = m_parseError;
    } else if (!stopped && !result.Ok()) {
        m_error = result.ErrorText().toStdString();
    }
    m_finished = true;
    m_changed.notify_all();
}

bool BlobStream::parse(const char* data, size_t size)
{
    m_pending.append(data, size);
    size_t at = 0;
    while (m_answered < m_ids.size()) {
        // A header or content may be split over several calls; m_size remembers which of the two
        // comes next.
        if (m_size < 0) {
            // "<id> <type> <size>\n", or "<request> missing\n" (also "ambiguous").
            const size_t lineEnd = m_pending.find('\n', at);
            if (lineEnd == std::string::npos) {
                break;
            }
            const std::string line = m_pending.substr(at, lineEnd - at);
            const size_t first = line.find(' ');
            const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            char* end = nullptr;
            // In "<id> blob 12" the number after the second space gives 12; "<id> missing" has no
            // second space and gives -1, which is refused below.
            const long long objectSize =
                second == std::string::npos ? -1 : std::strtoll(line.c_str() + second + 1, &end, 10);
            if (second == std::string::npos || line.compare(0, first, m_ids[m_answered]) != 0 ||
                first != m_ids[m_answered].size() || objectSize < 0 || !end || *end != '\0' ||
                end == line.c_str() + second + 1) {
                m_parseError = "object " + m_ids[m_answered] + " cannot be read";
                return false;
            }
            m_size = objectSize;
            at = lineEnd + 1;
        }
        // The content and its closing line break.
        if (m_pending.size() - at < size_t(m_size) + 1) {
            // An object of 12 bytes needs 13 here, and an empty one still needs its line break.
            break;
        }
        if (m_pending[at + size_t(m_size)] != '\n') {
            m_parseError = "git cat-file gave a short object";
            return false;
        }
        m_parsed.emplace_back(m_pending, at, size_t(m_size));
        at += size_t(m_size) + 1;
        m_size = -1;
        ++m_answered;
    }
    // Removes the parsed bytes in one go, not per object, which would move the rest of the buffer
    // each time.
    m_pending.erase(0, at);
    return true;
}

bool BlobStream::handOver()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (std::string& content : m_parsed) {
        m_ready.push_back(std::move(content));
    }
    m_parsed.clear();
    m_changed.notify_all();
    // Blocking here keeps the callback from returning, so no more of git's output is taken until
    // the caller catches up.
    m_changed.wait(lock, [this] { return m_stop || m_ready.size() < m_held; });
    return !m_stop;
}

} // namespace kvo
