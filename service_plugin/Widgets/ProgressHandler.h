#pragma once
// Maps step counts of a piece of work onto a range of a host progress report, directly or
// through a parent handler's sub-range, so that a sub-step (one file of a transfer) moves its own
// bar and the whole flow's bar at once. The range is in units of a total (by default
// 1,000,000,000 for a whole flow); the host report gets the share of that total in percent.
//
// Update is a slot with the signature "Update(qint64,qint64)", so network replies can report
// bytes into it. Call it on the handler's thread or queue it there.

#include "service_plugin/ServicePluginExport.h"

#include <QObject>

namespace kvo {

class Progress;

class YMR_SERVICE_EXPORT ProgressHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultTotal = 1000000000;

    // progress: not owned, may be null (nothing is shown then).
    ProgressHandler(Progress* progress, qint64 start, qint64 end, qint64 total = DefaultTotal);
    ~ProgressHandler() override;

    // Reports also go to parent's range from parentStart to parentEnd.
    void SetParentHandler(ProgressHandler* parent, qint64 parentStart, qint64 parentEnd);

    Progress* GetProgress() const { return m_progress; }
    qint64 GetStart() const { return m_start; }
    qint64 GetEnd() const { return m_end; }
    // True when the host report asks to cancel.
    bool IsInterrupted() const;
    void UpdateDescription(const QString& text);
    // Sets the host report to the value (in the handler's units).
    void UpdateValue(qint64 value);

public slots:
    // Nothing for total <= 0; else the fraction current / total of the range.
    void Update(qint64 current, qint64 total);

private:
    ProgressHandler* m_parent = nullptr;
    qint64 m_parentStart = 0;
    qint64 m_parentEnd = 0;
    Progress* m_progress;
    qint64 m_start;
    qint64 m_end;
    qint64 m_total;
};

} // namespace kvo
