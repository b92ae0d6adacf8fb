#include "FdoBridge/OgrCursor.h"

#include "FdoBridge/ExprEval.h"
#include "FdoBridge/LogSources.h"
#include "FdoBridge/OgrSandbox.h"
#include "FdoBridge/TableOgr.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <cpl_error.h>
#include <ogr_api.h>

#include <exception>
#include <utility>

namespace fdo {

namespace {

// Features per batch: setting up a read (the sandbox, the lock, a hand-over between the threads)
// costs more than reading one feature of a local file.
const size_t kReadAheadRows = 64;
// Batches read ahead of the caller at most: enough to keep both threads busy, also when the
// reading thread loses its processor for a few time slices on a loaded machine (2,048 rows are
// a few milliseconds of an import's writing), few enough for the rows read ahead to stay a small
// part of the memory.
const size_t kReadAheadBatches = 32;

struct FeatureRelease
{
    void operator()(OGRFeatureH f) const { OGR_F_Destroy(f); }
};
using OwnedFeature = std::unique_ptr<std::remove_pointer<OGRFeatureH>::type, FeatureRelease>;

} // namespace

OgrCursor::OgrCursor(TableOgr* table, std::unique_ptr<ExprEval> filter)
    : m_table(table), m_filter(std::move(filter))
{
    {
        std::lock_guard<std::mutex> lock(m_table->ReadLock());
        auto* layer = static_cast<OGRLayerH>(m_table->Layer());
        OgrSandbox sandbox = m_table->Sandbox();
        OGR_L_ResetReading(layer);
        // Only a count the driver knows without reading (file headers); -1 otherwise.
        m_announced = OGR_L_GetFeatureCount(layer, FALSE);
    }
    for (size_t i = 0; i < kReadAheadBatches; ++i) {
        Batch batch;
        batch.rows.assign(kReadAheadRows, Row(&m_table->Def()));
        m_free.push_back(std::move(batch));
    }
    m_reader = std::thread([this] { readAhead(); });
}

OgrCursor::~OgrCursor()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
}

const Row* OgrCursor::Next()
{
    while (true) {
        if (m_next == m_current.count && !takeBatch()) {
            return nullptr;
        }
        const Row& row = m_current.rows[m_next++];
        if (!m_filter || m_filter->Matches(row)) {
            return &row;
        }
    }
}

bool OgrCursor::takeBatch()
{
    if (m_ended) {
        return false;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_current.rows.empty()) {
        m_free.push_back(std::move(m_current));
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_ready.empty(); });
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_next = 0;
    m_ended = m_current.last;
    if (!m_current.error.empty()) {
        m_error = m_current.error;
        // The rows read before stay valid; the caller sees the error once they are used up.
        KVO_LOG_ERROR(logsrc::TableOgr, L"Reading class " + m_table->Def().Name() + L" stopped: " + m_error);
    }
    return m_current.count > 0;
}

void OgrCursor::readAhead()
{
    // GDAL's error handlers and the sandbox's guards hold for the thread that sets them.
    OgrSandbox sandbox = m_table->Sandbox();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool more = true;
    while (more) {
        Batch batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_free.empty(); });
            if (m_stop) {
                break;
            }
            batch = std::move(m_free.back());
            m_free.pop_back();
        }
        batch.count = 0;
        batch.error.clear();
        try {
            more = readBatch(batch);
        } catch (const std::exception& e) {
            batch.error =
                L"reading feature " + std::to_wstring(m_read + 1) + L" failed: " + kvo::U2W(e.what());
            more = false;
        }
        if (!batch.error.empty() && !sandbox.Refusal().empty()) {
            batch.error += L" (" + sandbox.Refusal() +
                           L", and the caller did not confirm that this source may use the network)";
        } else if (!sandbox.Refusal().empty()) {
            // A layer that stops at a refused server may end quietly; it did not end.
            batch.error = L"reading feature " + std::to_wstring(m_read + 1) + L" failed: " +
                          sandbox.Refusal() +
                          L", and the caller did not confirm that this source may use the network";
            more = false;
        }
        batch.last = !more;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
    CPLPopErrorHandler();
}

bool OgrCursor::readBatch(Batch& batch)
{
    std::lock_guard<std::mutex> lock(m_table->ReadLock());
    auto* layer = static_cast<OGRLayerH>(m_table->Layer());
    while (batch.count < batch.rows.size()) {
        if (m_stop.load(std::memory_order_relaxed)) {
            return false; // nobody takes these rows: the cursor is going
        }
        CPLErrorReset();
        OwnedFeature f(OGR_L_GetNextFeature(layer));
        if (CPLGetLastErrorType() >= CE_Failure) {
            batch.error = L"reading feature " + std::to_wstring(m_read + 1) + L" failed: " +
                          kvo::U2W(CPLGetLastErrorMsg());
            return false;
        }
        if (!f) {
            if (m_announced >= 0 && m_read < m_announced) {
                batch.error = L"the source ended after " + std::to_wstring(m_read) + L" of the " +
                              std::to_wstring(m_announced) + L" features it announces";
            }
            return false;
        }
        ++m_read;
        m_table->ReadFeature(f.get(), batch.rows[batch.count++]);
    }
    return true;
}

} // namespace fdo
