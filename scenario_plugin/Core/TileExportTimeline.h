#pragma once
// Where the threads of a tile export spend their wall time: spans of named steps per thread,
// in seconds from the start of the run, with the processor time the thread used in each. The export records
// into one when it is given one (the benchmark does), so that serial parts, the end of the tile loop and the
// per-thread setup show up as the time threads spend outside any step.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace kvo {

class TileExportTimeline
{
public:
    struct Span
    {
        int thread = 0;
        std::string step;
        int64_t tile = -1; // -1: no tile
        double start = 0;
        double end = 0;
        double cpu = 0; // seconds the thread ran in the span
    };

    // Seconds the calling thread has run.
    static double threadCpu()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    void start()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_start = Clock::now();
        m_spans.clear();
    }

    double now() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

    void add(int thread, const char* step, int64_t tile, double start, double end, double cpu)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_spans.push_back(Span{thread, step, tile, start, end, cpu});
    }

    std::vector<Span> spans() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_spans;
    }

    // Records the span of its own lifetime; nothing without a timeline.
    class Scope
    {
    public:
        Scope(TileExportTimeline* timeline, int thread, const char* step, int64_t tile = -1)
            : m_timeline(timeline), m_thread(thread), m_step(step), m_tile(tile),
              m_start(timeline ? timeline->now() : 0), m_cpu(timeline ? threadCpu() : 0)
        {
        }
        ~Scope()
        {
            if (m_timeline) {
                m_timeline->add(m_thread, m_step, m_tile, m_start, m_timeline->now(), threadCpu() - m_cpu);
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TileExportTimeline* m_timeline;
        int m_thread;
        const char* m_step;
        int64_t m_tile;
        double m_start;
        double m_cpu;
    };

private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex m_mutex;
    Clock::time_point m_start = Clock::now();
    std::vector<Span> m_spans;
};

} // namespace kvo
