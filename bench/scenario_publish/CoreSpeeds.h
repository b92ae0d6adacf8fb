#pragma once
// What the machine's cores give one piece of work, to judge a parallel run against: each core
// alone (the calling thread pinned to it in turn) and every core at once in processes of their
// own, which share nothing. A virtual machine's cores need not run at one speed: the host may
// share a core with other guests, and which cores are slowed changes from minute to minute.

#include <sched.h>

#include <functional>
#include <vector>

namespace kvo::bench {

// The cores the process may run on, in number order.
std::vector<int> allowedCores();

// Pins the calling thread (and the threads it starts meanwhile) to one core; the thread's former
// cores come back when it leaves scope.
class PinToCore
{
public:
    explicit PinToCore(int core);
    ~PinToCore();
    PinToCore(const PinToCore&) = delete;
    PinToCore& operator=(const PinToCore&) = delete;

    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_before{};
    bool m_pinned = false;
};

// One child process per core, each pinned to its core. A child calls prepare (which sets up
// its work and returns it), says it is ready and waits; once every child is ready they all
// start the work together. Start the children before the parent starts any thread of its own.
class ProcessPerCore
{
public:
    using Work = std::function<std::vector<double>()>;

    ~ProcessPerCore();

    // False when a child could not be started (those started are stopped).
    bool start(const std::vector<int>& cores, const std::function<Work()>& prepare);

    // Waits until every child is ready, starts them together and returns each one's figures, in
    // the order of the cores; a child that failed gives none.
    std::vector<std::vector<double>> finish();

private:
    struct Child
    {
        int pid = -1;
        int toChild = -1;   // the start signal
        int fromChild = -1; // "ready", then the figures
    };
    std::vector<Child> m_children;
};

} // namespace kvo::bench
