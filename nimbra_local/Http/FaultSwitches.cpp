/*
 * Keeps the faults in the order they were added, behind one mutex. Counting a hit, choosing a
 * fault and retiring it happen under a single lock, so two requests at once cannot both use up the
 * last hit.
 */
#include "nimbra_local/Http/FaultSwitches.h"

namespace nimbra {

namespace {

bool matches(const Fault& fault, const std::string& method, const std::string& path)
{
    if (!fault.method.empty() && fault.method != method) {
        return false;
    }
    if (!fault.path.empty() && fault.path.back() == '*') {
        return path.compare(0, fault.path.size() - 1, fault.path, 0, fault.path.size() - 1) == 0;
    }
    return fault.path == path;
}

} // namespace

void FaultSwitches::Add(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

void FaultSwitches::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::vector<Fault> FaultSwitches::List() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

std::optional<Fault> FaultSwitches::Take(const std::string& method, const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!matches(*it, method, path)) {
            continue;
        }
        ++it->hits;
        // A fault still skipping lets later faults try the same request. With skip 2 and count 1,
        // hits 1 and 2 pass on, and hit 3 applies and retires it (3 - 2 >= 1).
        if (it->hits <= it->skip) {
            continue;
        }
        // Copied first, because erase destroys the element.
        Fault taken = *it;
        if (it->count > 0 && it->hits - it->skip >= it->count) {
            m_faults.erase(it);
        }
        return taken;
    }
    return std::nullopt;
}

} // namespace nimbra
