#pragma once
// A progress report: a description, a value out of a total (0: the value is a percentage) and a
// cancel request. The host shows reports through a listener, which may also answer the cancel
// request (a cancel button); a report ends when the object is destroyed.

#include <atomic>
#include <functional>
#include <mutex>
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
        // True once the user asked to cancel; consulted by isInterrupted. Any thread.
        std::function<bool()> interrupted;
    };
    // Installs the process-wide listener (empty: reports go nowhere) and returns the previous one.
    static Listener SetListener(const Listener& listener);

    // total: the value that means done (0: values are percentages). interruptMode 0: not
    // cancellable; show: whether the host should show it.
    Progress(const std::wstring& description, long long total = 0, int interruptMode = 0, bool show = true);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The listener hears of the new description after it is stored, in the order of the changes.
    void updateDescription(const std::wstring& description);
    // True; the value is not clamped.
    bool updateValue(long long value);
    // Counts steps done: adds by to the value and returns the sum. Steps counted from many threads
    // at once all add up, in the order they are done, so the value never goes back; setting
    // counted values with updateValue would store them in whatever order the threads get there.
    // The listener hears of one report's changes one at a time, each after the value it reads:
    // what it shows of counted steps never goes back, and the last it hears is the final count.
    long long advance(long long by = 1);
    void requestCancel() { m_cancel = true; }
    // A cancel requested on this report, or through the listener when the report is cancellable.
    bool isInterrupted() const;
    bool isCancelRequested() const { return isInterrupted(); }

    // A copy: another thread may change the description meanwhile. Any thread.
    std::wstring description() const;
    long long value() const { return m_value; }
    long long total() const { return m_total; }
    bool cancellable() const { return m_interruptMode != 0; }

private:
    void setDescription(const std::wstring& description);

    // Guards m_description alone; never held while the listener is called, which reads it.
    mutable std::mutex m_descriptionLock;
    std::wstring m_description;
    std::atomic<long long> m_value{0};
    long long m_total;
    int m_interruptMode;
    bool m_show;
    std::atomic<bool> m_cancel{false};
    // Held while the listener hears of a change.
    std::mutex m_changeLock;
};

} // namespace kvo
