#pragma once
// A recursive mutex of the Boost thread library behind a small header. Classes that many
// sources include hold this instead of the Boost type, whose headers cost every such source
// seconds to compile. Locks as the Boost mutex does (lock, try_lock, unlock), so
// boost::lock_guard<RecursiveMutex> and std::lock_guard<RecursiveMutex> take it.

#include <memory>

namespace boost {
class recursive_mutex;
}

namespace kvo {

class RecursiveMutex
{
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    std::unique_ptr<boost::recursive_mutex> m_mutex;
};

} // namespace kvo
