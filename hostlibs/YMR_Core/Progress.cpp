#include "YMR_Core/Progress.h"

#include <mutex>

namespace kvo {

namespace {
std::mutex g_listenerLock;
Progress::Listener g_listener;

void notify(std::function<void(const Progress&)> Progress::Listener::*which, const Progress& p)
{
    std::function<void(const Progress&)> call;
    {
        std::lock_guard<std::mutex> lock(g_listenerLock);
        call = g_listener.*which;
    }
    if (call) {
        call(p);
    }
}
} // namespace

Progress::Listener Progress::SetListener(const Listener& listener)
{
    std::lock_guard<std::mutex> lock(g_listenerLock);
    Listener previous = g_listener;
    g_listener = listener;
    return previous;
}

Progress::Progress(const std::wstring& description, long long total, int interruptMode, bool show)
    : m_description(description), m_total(total), m_interruptMode(interruptMode), m_show(show)
{
    if (m_show) {
        notify(&Listener::started, *this);
    }
}

Progress::~Progress()
{
    if (m_show) {
        notify(&Listener::finished, *this);
    }
}

void Progress::updateDescription(const std::wstring& description)
{
    if (!m_show) {
        setDescription(description);
        return;
    }
    // Stored under the change lock too, so that the listener hears the descriptions in the order
    // they were stored.
    const std::lock_guard<std::mutex> lock(m_changeLock);
    setDescription(description);
    notify(&Listener::changed, *this);
}

void Progress::setDescription(const std::wstring& description)
{
    const std::lock_guard<std::mutex> lock(m_descriptionLock);
    m_description = description;
}

std::wstring Progress::description() const
{
    const std::lock_guard<std::mutex> lock(m_descriptionLock);
    return m_description;
}

bool Progress::updateValue(long long value)
{
    m_value = value;
    if (m_show) {
        const std::lock_guard<std::mutex> lock(m_changeLock);
        notify(&Listener::changed, *this);
    }
    return true;
}

long long Progress::advance(long long by)
{
    const long long value = m_value.fetch_add(by) + by;
    if (m_show) {
        // A listener reads the value and then shows it: two threads' calls in between each other
        // would show the later count first and the earlier one last.
        const std::lock_guard<std::mutex> lock(m_changeLock);
        notify(&Listener::changed, *this);
    }
    return value;
}

bool Progress::isInterrupted() const
{
    if (m_cancel) {
        return true;
    }
    // The host's cancel button stops the cancellable reports; a report that must run to its end
    // (the clean-up after a canceled flow) ignores it.
    if (m_interruptMode == 0) {
        return false;
    }
    std::function<bool()> interrupted;
    {
        std::lock_guard<std::mutex> lock(g_listenerLock);
        interrupted = g_listener.interrupted;
    }
    return interrupted && interrupted();
}

} // namespace kvo
