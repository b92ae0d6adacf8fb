/*
 * Forwards each call to the Boost mutex it owns.
 */
#include "YMR_Core/RecursiveMutex.h"

#include <boost/thread/recursive_mutex.hpp>

namespace kvo {

RecursiveMutex::RecursiveMutex() : m_mutex(std::make_unique<boost::recursive_mutex>()) {}

// Defined here because deleting the mutex needs the complete Boost type.
RecursiveMutex::~RecursiveMutex() = default;

void RecursiveMutex::lock()
{
    m_mutex->lock();
}

bool RecursiveMutex::try_lock()
{
    return m_mutex->try_lock();
}

void RecursiveMutex::unlock()
{
    m_mutex->unlock();
}

} // namespace kvo
