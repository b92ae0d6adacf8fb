#pragma once
// Writes whole files on a thread of its own, in the order they were queued (an import's model
// files while its rows go on). Files go to the thread several at a time, and the buffers that
// held their bytes come back to the queueing thread for the next ones: with thousands of small
// files, a hand-over per file cost a wake-up each, and buffers freed on the other thread
// contended for the allocator. The bytes waiting are bounded: write waits while more than a few
// MB are queued, until half of them are written.
//
// Every so many files a third thread flushes their file system while the writing goes on, so
// that the flush the import makes before its commit finds little left to write. These flushes
// only start the disk's work early; they promise nothing (a failed one is left to the import's
// own flush, which still decides), and none starts once the writer is finishing.
//
// write, drain and finish are called from one thread.

#include "core_api/CoreApiExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvo::api {

class YMR_COREAPI_EXPORT ResourceFileWriter
{
public:
    ResourceFileWriter();
    // Finishes (the files queued are written first).
    ~ResourceFileWriter();
    ResourceFileWriter(const ResourceFileWriter&) = delete;
    ResourceFileWriter& operator=(const ResourceFileWriter&) = delete;

    // Queues size bytes from data (copied) for the file at path, created or emptied; name names
    // the file in a failure's message.
    void write(const std::wstring& path, const std::wstring& name, const uint8_t* data, size_t size);
    // Waits until every file queued is written (or refused).
    void drain();
    // Writes what is queued and ends the threads; the failures in order, each "'name' (reason)";
    // empty when none. Later calls answer the same.
    std::vector<std::wstring> finish();

    // Files or bytes written after which their file system is flushed along the way (1,000 files
    // or 16 MB by default); for writers made after the call.
    static void SetFlushEvery(size_t files, size_t bytes);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace kvo::api
