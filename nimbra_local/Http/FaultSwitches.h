#pragma once
// Faults injected per route for tests: an answer of the test's choosing (status, content type,
// body), a delay before the answer, a dropped connection, or an expired session. Set through the
// admin routes; the first fault that matches a request applies. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nimbra {

struct Fault
{
    // Empty for any method.
    std::string method;
    // The decoded path; a trailing "*" matches every path with that prefix.
    std::string path;
    // 0: no answer of its own (the route answers after the delay).
    int status = 0;
    std::string contentType;
    std::string body;
    int delayMs = 0;
    // Close the connection without an answer.
    bool drop = false;
    // Expire the caller's session and answer with the 401 challenge.
    bool expireSession = false;
    // Matching requests that pass untouched before it applies (fail the Nth: skip N-1).
    int skip = 0;
    // How many requests it applies to; 0 until cleared.
    int count = 0;
    int hits = 0;
};

class FaultSwitches
{
public:
    void Add(const Fault& fault);
    void Clear();
    std::vector<Fault> List() const;
    // The first fault that matches; counts the hit and retires a fault whose count is used up.
    std::optional<Fault> Take(const std::string& method, const std::string& path);

private:
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
};

} // namespace nimbra
