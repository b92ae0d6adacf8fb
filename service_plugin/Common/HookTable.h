#pragma once
// A table of replaceable functions (the host's hooks) shared by all threads. A hook is copied out
// under the lock before it is called, so it may be replaced while another thread calls it, and a
// hook may itself set hooks without deadlock.

#include <mutex>
#include <utility>

namespace kvo {

template <typename Table> class HookTable
{
public:
    template <typename F> F Get(F Table::*member) const
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_table.*member;
    }

    template <typename F> void Set(F Table::*member, F function)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_table.*member = std::move(function);
    }

    // Every hook back to none.
    void Reset()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_table = Table();
    }

private:
    mutable std::mutex m_mutex;
    Table m_table;
};

} // namespace kvo
