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

void Progress::SetListener(const Listener& listener)
{
    std::lock_guard<std::mutex> lock(g_listenerLock);
    g_listener = listener;
}

Progress::Progress(const std::wstring& description, int value, int interruptMode, bool show)
    : m_description(description), m_value(value), m_interruptMode(interruptMode), m_show(show)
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
    m_description = description;
    if (m_show) {
        notify(&Listener::changed, *this);
    }
}

void Progress::updateValue(int value)
{
    m_value = value;
    if (m_show) {
        notify(&Listener::changed, *this);
    }
}

} // namespace kvo
