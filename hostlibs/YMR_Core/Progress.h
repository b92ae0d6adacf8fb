#pragma once
// A progress report: a description, a value from 0 to 100 and a cancel request. The host
// shows reports through a listener; a report ends when the object is destroyed.

#include <atomic>
#include <functional>
#include <string>

namespace kvo {

class Progress
{
public:
    // What the host sees of a report. Called on the reporting thread.
    struct Listener
    {
        std::function<void(const Progress&)> started;
        std::function<void(const Progress&)> changed;
        std::function<void(const Progress&)> finished;
    };
    // Installs the process-wide listener (empty: reports go nowhere).
    static void SetListener(const Listener& listener);

    // interruptMode 0: not cancellable; show: whether the host should show it.
    Progress(const std::wstring& description, int value = 0, int interruptMode = 0, bool show = true);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void updateDescription(const std::wstring& description);
    void updateValue(int value);
    void requestCancel() { m_cancel = true; }
    bool isCancelRequested() const { return m_cancel; }

    const std::wstring& description() const { return m_description; }
    int value() const { return m_value; }
    bool cancellable() const { return m_interruptMode != 0; }

private:
    std::wstring m_description;
    int m_value;
    int m_interruptMode;
    bool m_show;
    std::atomic<bool> m_cancel{false};
};

} // namespace kvo
