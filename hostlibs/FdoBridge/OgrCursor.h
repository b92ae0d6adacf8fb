#pragma once
// The rows of an OGR layer, read in identity order and filtered here. A thread of the cursor's
// own reads the layer ahead of the caller, a batch of features at a time, and turns them into
// rows, so that reading the source and using its rows (an import writing them) overlap. The
// reading thread holds the table's read lock (TableOgr::ReadLock) while it uses the layer.
//
// A read that GDAL reports as failed (a truncated file, a shape or record that cannot be read),
// or one that ends before the number of features the layer announces, ends the rows with an
// error once the rows read before it are given: a caller must never take a broken source for a
// short one. The error is logged on the caller's thread.

#include "FdoBridge/Cursor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fdo {

class ExprEval;
class TableOgr;

class OgrCursor : public Cursor
{
public:
    OgrCursor(TableOgr* table, std::unique_ptr<ExprEval> filter);
    // Stops the reading thread (at its next feature) and waits for it.
    ~OgrCursor() override;
    OgrCursor(const OgrCursor&) = delete;
    OgrCursor& operator=(const OgrCursor&) = delete;

    const Row* Next() override;
    std::wstring Error() const override { return m_error; }

private:
    struct Batch
    {
        std::vector<Row> rows; // room for a batch; the first count are read
        size_t count = 0;
        bool last = false;  // the read ends after these rows
        std::wstring error; // why it ended early
    };

    // The reading thread: fills free batches until the layer ends, fails or the cursor stops.
    void readAhead();
    // Reads the next features into batch; false when the read ends with it.
    bool readBatch(Batch& batch);
    // Gives the current batch back and waits for the next one read; false at the end.
    bool takeBatch();

    TableOgr* m_table;
    std::unique_ptr<ExprEval> m_filter;
    int64_t m_announced = -1; // the features the layer announces; -1 when it does not know
    int64_t m_read = 0;       // features read (by the reading thread)

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Batch> m_free; // batches for the reading thread to fill
    std::deque<Batch> m_ready; // batches read, in order
    // The cursor ends: the reading thread stops, also between the features of a batch (a slow
    // network source must not hold a cancelled read for a whole batch).
    std::atomic<bool> m_stop{false};

    Batch m_current; // the batch whose rows are given now
    size_t m_next = 0;
    bool m_ended = false;
    std::wstring m_error;
    std::thread m_reader;
};

} // namespace fdo
