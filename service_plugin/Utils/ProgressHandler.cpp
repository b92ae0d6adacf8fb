/*
 * Scales a count by its total and passes the result up a chain of handlers by recursion, each of
 * which may also move a host progress object. Ancestors are updated before the handler's own
 * object.
 */
#include "service_plugin/Utils/ProgressHandler.h"

#include "YMR_Core/Progress.h"

namespace kvo {

ProgressHandler::ProgressHandler(Progress* progress, qint64 start, qint64 end)
    : m_progress(progress), m_start(start), m_end(end)
{
}

// QObject cannot be copied, so its default constructor runs; signal connections of the source do
// not carry over.
ProgressHandler::ProgressHandler(const ProgressHandler& other)
    : QObject(), m_parent(other.m_parent), m_parentStart(other.m_parentStart), m_parentEnd(other.m_parentEnd),
      m_progress(other.m_progress), m_start(other.m_start), m_end(other.m_end)
{
}

ProgressHandler& ProgressHandler::operator=(const ProgressHandler& other)
{
    m_parent = other.m_parent;
    m_parentStart = other.m_parentStart;
    m_parentEnd = other.m_parentEnd;
    m_progress = other.m_progress;
    m_start = other.m_start;
    m_end = other.m_end;
    return *this;
}

ProgressHandler::~ProgressHandler() = default;

void ProgressHandler::SetParent(ProgressHandler* parent, qint64 parentStart, qint64 parentEnd)
{
    m_parent = parent;
    m_parentStart = parentStart;
    m_parentEnd = parentEnd;
}

void ProgressHandler::Update(qint64 current, qint64 total)
{
    if (total <= 0) {
        return;
    }
    const double fraction = static_cast<double>(current) / static_cast<double>(total);
    if (m_parent) {
        // The parent gets the length of its range as total, so the slice counts from 0, not from
        // the parent's m_start. With a parent range of 100 to 300 and a slice of 0 to 50, half
        // done gives Update(25, 200), which the parent maps to 125.
        m_parent->Update(static_cast<qint64>(m_parentStart + (m_parentEnd - m_parentStart) * fraction),
                         m_parent->m_end - m_parent->m_start);
    }
    if (m_progress) {
        m_progress->updateValue(static_cast<qint64>(m_start + (m_end - m_start) * fraction));
    }
}

} // namespace kvo
