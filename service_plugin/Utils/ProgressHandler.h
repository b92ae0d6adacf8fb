#pragma once
// Turns progress given as a count out of a total (bytes of a transfer, fixed steps of a flow)
// into values of a host progress object: 0 % to 100 % map onto [start, end]. A parent handler,
// when set, is moved along first, over the slice [parentStart, parentEnd] of its own scale, so
// nested steps share one progress bar. A total of 0 or less changes nothing; values are truncated
// toward zero and not clamped.
//
// A value object on the stack of a flow's step; it owns nothing, the progress objects and the
// parent outlive it. Update runs on the thread that owns the handler (the worker); requests
// connect their transfer signals to the Update slot.

#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QtGlobal>

namespace kvo {

class Progress;

class YMR_SERVICE_EXPORT ProgressHandler : public QObject
{
    Q_OBJECT
public:
    ProgressHandler(Progress* progress, qint64 start, qint64 end);
    // The copy is a new Qt object without a Qt parent with the same six fields.
    ProgressHandler(const ProgressHandler& other);
    ProgressHandler& operator=(const ProgressHandler& other);
    ~ProgressHandler() override;

    void SetParent(ProgressHandler* parent, qint64 parentStart, qint64 parentEnd);

public slots:
    void Update(qint64 current, qint64 total);

private:
    ProgressHandler* m_parent = nullptr;
    qint64 m_parentStart = 0;
    qint64 m_parentEnd = 0;
    Progress* m_progress;
    qint64 m_start;
    qint64 m_end;
};

} // namespace kvo
