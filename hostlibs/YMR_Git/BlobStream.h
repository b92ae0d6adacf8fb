#pragma once
// The contents of many objects of a repository, read by one "git cat-file --batch" on a thread of
// its own and handed over in the order they were asked for while git still reads the rest: the
// caller works on the first objects as later ones arrive. At most `held` contents wait for the
// caller at a time (git is held up meanwhile), so a large model never lies in memory whole.
// Internal to the git layer.

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvo {

class BlobStream
{
public:
    static constexpr size_t kHeld = 8192;

    // Starts reading the objects named by ids (full object ids), in their order.
    BlobStream(const QString& repository, std::vector<std::string> ids, size_t held = kHeld);
    // Stops git when it has not ended yet and waits for the thread.
    ~BlobStream();
    BlobStream(const BlobStream&) = delete;
    BlobStream& operator=(const BlobStream&) = delete;

    // The content of the next object, in the order of ids. False, with the reason, when it cannot
    // be had: the object is missing, git failed or stopped early, or every object was handed over.
    bool Next(std::string& content, std::string& error);

private:
    void run(const QString& repository);
    // Parses what git wrote so far; false on an answer that is not the next object's.
    bool parse(const char* data, size_t size);
    // Hands the parsed objects over; false once the stream is stopped.
    bool handOver();

    const std::vector<std::string> m_ids;
    const size_t m_held;
    // Reader thread only: what arrived and is not parsed yet, the content size of the object
    // whose header was read (-1: a header comes next), the objects parsed since the last hand-over,
    // and the index of the next object git answers for.
    std::string m_pending;
    long long m_size = -1;
    std::vector<std::string> m_parsed;
    size_t m_answered = 0;
    std::string m_parseError;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::string> m_ready;
    bool m_finished = false;
    bool m_stop = false;
    std::string m_error;
    size_t m_handedOut = 0;
    std::thread m_thread;
};

} // namespace kvo
