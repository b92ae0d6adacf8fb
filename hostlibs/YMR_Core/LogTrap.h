#pragma once
// Collects the ERROR and FATAL lines that the calling thread writes while the trap lives, so
// that an operation that reports its failures by log lines can also tell its caller why it
// failed. Traps nest: every trap alive on the thread sees the line. A trap keeps the first
// lines only (a run that fails on every row would otherwise hold all of them) and counts the rest.

#include <cstddef>
#include <string>
#include <vector>

namespace kvo::log {

class LogTrap
{
public:
    LogTrap();
    ~LogTrap();
    LogTrap(const LogTrap&) = delete;
    LogTrap& operator=(const LogTrap&) = delete;

    bool empty() const { return m_total == 0; }
    // The messages kept, oldest first.
    const std::vector<std::wstring>& messages() const { return m_messages; }
    // The messages kept joined by separator, followed by how many more there were.
    std::wstring text(const std::wstring& separator = L"; ") const;

    // Called by the logger for every ERROR or FATAL line of this thread (UTF-8).
    static void Record(const std::string& utf8Message);

private:
    static constexpr size_t kKept = 10;
    std::vector<std::wstring> m_messages;
    size_t m_total = 0;
    LogTrap* m_outer;
};

} // namespace kvo::log
