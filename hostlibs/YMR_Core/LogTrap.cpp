/*
 * Keeps the living traps of a thread as a linked stack: the constructor pushes, the destructor
 * pops, and Record walks from the innermost outwards.
 */
#include "YMR_Core/LogTrap.h"

#include "YMR_Core/StringUtils.h"

namespace kvo::log {

namespace {
thread_local LogTrap* innermost = nullptr;
} // namespace

LogTrap::LogTrap() : m_outer(innermost)
{
    innermost = this;
}

LogTrap::~LogTrap()
{
    // Right only when traps end in the reverse order of their creation, on the thread that made
    // them, as local variables do.
    innermost = m_outer;
}

std::wstring LogTrap::text(const std::wstring& separator) const
{
    std::wstring out;
    for (const auto& m : m_messages) {
        out += (out.empty() ? L"" : separator) + m;
    }
    // With 13 errors recorded and 10 kept, the text ends in "and 3 more errors".
    if (m_total > m_messages.size()) {
        out += separator + L"and " + std::to_wstring(m_total - m_messages.size()) + L" more errors";
    }
    return out;
}

void LogTrap::Record(const std::string& utf8Message)
{
    if (!innermost) {
        return;
    }
    const std::wstring message = U2W(utf8Message);
    for (LogTrap* t = innermost; t; t = t->m_outer) {
        if (t->m_messages.size() < kKept) {
            t->m_messages.push_back(message);
        }
        ++t->m_total;
    }
}

} // namespace kvo::log
