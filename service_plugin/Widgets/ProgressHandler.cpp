/*
 * Turns progress of a piece of work into a percentage on the host report. Update scales current /
 * total onto the handler's own range, but first passes the same fraction to the parent, so a chain
 * reports from the outermost handler inwards.
 */
#include "service_plugin/Widgets/ProgressHandler.h"

#include "YMR_Core/Progress.h"

#include <algorithm>

namespace kvo {

ProgressHandler::ProgressHandler(Progress* progress, qint64 start, qint64 end, qint64 total)
    : m_progress(progress), m_start(start), m_end(end), m_total(total > 0 ? total : DefaultTotal)
{
}

ProgressHandler::~ProgressHandler() = default;

void ProgressHandler::SetParentHandler(ProgressHandler* parent, qint64 parentStart, qint64 parentEnd)
{
    m_parent = parent;
    m_parentStart = parentStart;
    m_parentEnd = parentEnd;
}

bool ProgressHandler::IsInterrupted() const
{
    return m_progress && m_progress->isCancelRequested();
}

void ProgressHandler::UpdateDescription(const QString& text)
{
    if (m_progress) {
        m_progress->updateDescription(text.toStdWString());
    }
}

void ProgressHandler::UpdateValue(qint64 value)
{
    if (m_progress) {
        // The clamp keeps the result within 0 to 100 percent, and the constructor's fallback for a
        // total of 0 or less keeps the divisor positive.
        const qint64 clamped = std::clamp<qint64>(value, 0, m_total);
        m_progress->updateValue(static_cast<int>(clamped * 100 / m_total));
    }
}

void ProgressHandler::Update(qint64 current, qint64 total)
{
    if (total <= 0) {
        return;
    }
    const double fraction = static_cast<double>(current) / static_cast<double>(total);
    if (m_parent) {
        // The sub-range counts from the parent's own start: with a sub-range of 200 to 400 in a
        // parent range 1000 long, half done reports 300 of 1000.
        m_parent->Update(m_parentStart + static_cast<qint64>((m_parentEnd - m_parentStart) * fraction),
                         m_parent->m_end - m_parent->m_start);
    }
    UpdateValue(m_start + static_cast<qint64>((m_end - m_start) * fraction));
}

} // namespace kvo
