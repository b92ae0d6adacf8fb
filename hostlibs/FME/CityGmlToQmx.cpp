#include "FME/CityGmlToQmx.h"

#include "FME/CityGmlReader.h"
#include "FME/CityGmlSlicer.h"
#include "FME/CityGmlSplitter.h"
#include "FME/CityObjectConverter.h"
#include "FME/QmxWriter.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <citygml/citygml.h>
#include <citygml/citygmllogger.h>
#include <citygml/citymodel.h>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fme {

namespace {
// City objects per batch. Each worker's allocator arena grows, a page at a time and each page
// touched fresh, to hold the largest batch's objects, so smaller batches touch far less memory
// (at 1,000 buildings 32 instead of 256 saved 3,500 page faults and 2,400 arena growths); the
// per-batch cost (hand-overs, the parser's set-up) stays well under one percent.
const size_t kBatchMembers = 32;
// libcitygml's own remarks written to the log at most; the rest are counted.
const int kMaxParserRemarks = 50;

class ParserLog : public citygml::CityGMLLogger
{
public:
    explicit ParserLog(ConversionLog& log) : CityGMLLogger(LOGLEVEL::LL_WARNING), m_log(log) {}
    void log(LOGLEVEL level, const std::string& message, const char*, int) const override
    {
        if (++m_count <= kMaxParserRemarks) {
            m_log.warn("CityGML: " + message);
        }
    }
    bool isEnabledFor(LOGLEVEL level) const override
    {
        return level == LOGLEVEL::LL_WARNING || level == LOGLEVEL::LL_ERROR;
    }
    int count() const { return m_count; }

private:
    ConversionLog& m_log;
    mutable std::atomic<int> m_count{0};
};

// Reads a string in place.
class StringBuffer : public std::streambuf
{
public:
    explicit StringBuffer(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

std::string transcode(const XMLCh* text)
{
    char* narrow = xercesc::XMLString::transcode(text);
    std::string s = narrow ? narrow : "";
    xercesc::XMLString::release(&narrow);
    return s;
}

// Parses one batch; the model, or null with the reason.
std::shared_ptr<const citygml::CityModel> parse(std::string& document, const citygml::ParserParams& params,
                                                const std::shared_ptr<ParserLog>& logger, std::string& error)
{
    StringBuffer buffer(document);
    std::istream in(&buffer);
    try {
        auto model = citygml::load(in, params, logger);
        if (!model) {
            error = "The CityGML parser gave no model.";
        }
        return model;
    } catch (const xercesc::SAXParseException& e) {
        error = "The CityGML file cannot be parsed: " + transcode(e.getMessage());
    } catch (const xercesc::XMLException& e) {
        error = "The CityGML file cannot be parsed: " + transcode(e.getMessage());
    } catch (const std::exception& e) {
        error = std::string("The CityGML file cannot be parsed: ") + e.what();
    } catch (...) {
        error = "The CityGML file cannot be parsed.";
    }
    return nullptr;
}

struct Batch
{
    std::string document;
    std::vector<ConvertedFeature> features;
    size_t skipped = 0;
    std::string error;
    bool done = false;
};

// Batches in file order: read by one thread, converted by the workers, written by the caller.
class Pipeline
{
public:
    Pipeline(size_t limit) : m_limit(limit) {}

    // Reader: waits for room, then adds a batch; false when the run stopped.
    bool add(std::string document)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_batches.size() < m_limit; });
        if (m_stopped) {
            return false;
        }
        m_batches[m_nextAdded++].document = std::move(document);
        m_changed.notify_all();
        return true;
    }
    void endOfInput()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inputEnded = true;
        m_changed.notify_all();
    }
    // Worker: the next batch to convert; false when there is none any more.
    bool take(size_t& index, std::string& document)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_nextTaken < m_nextAdded || m_inputEnded; });
        if (m_stopped || m_nextTaken >= m_nextAdded) {
            return false;
        }
        index = m_nextTaken++;
        document = std::move(m_batches[index].document);
        return true;
    }
    void converted(size_t index, std::vector<ConvertedFeature> features, size_t skipped,
                   const std::string& error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Batch& b = m_batches[index];
        b.features = std::move(features);
        b.skipped = skipped;
        b.error = error;
        b.done = true;
        m_changed.notify_all();
    }
    // Writer: the next batch in file order; false at the end (or when stopped).
    bool next(Batch& batch)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] {
            const auto it = m_batches.find(m_nextWritten);
            return m_stopped || (it != m_batches.end() && it->second.done) ||
                   (m_inputEnded && m_nextWritten >= m_nextAdded);
        });
        const auto it = m_batches.find(m_nextWritten);
        if (m_stopped || it == m_batches.end()) {
            return false;
        }
        batch = std::move(it->second);
        m_batches.erase(it);
        ++m_nextWritten;
        m_changed.notify_all();
        return true;
    }
    void stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    const size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<size_t, Batch> m_batches;
    size_t m_nextAdded = 0, m_nextTaken = 0, m_nextWritten = 0;
    bool m_inputEnded = false;
    bool m_stopped = false;
};

// Stops the pipeline and joins its threads however the caller leaves: a joinable thread
// destroyed by an exception would end the process.
class PipelineThreads
{
public:
    explicit PipelineThreads(Pipeline& pipeline) : m_pipeline(pipeline) {}
    ~PipelineThreads() { join(); }
    PipelineThreads(const PipelineThreads&) = delete;
    PipelineThreads& operator=(const PipelineThreads&) = delete;

    template <class F> void start(F&& body) { m_threads.emplace_back(std::forward<F>(body)); }
    void join()
    {
        m_pipeline.stop();
        for (std::thread& t : m_threads) {
            if (t.joinable()) {
                t.join();
            }
        }
    }

private:
    Pipeline& m_pipeline;
    std::vector<std::thread> m_threads;
};

bool levelOfDetail(const std::string& text, int& lod)
{
    if (text == "MAX") {
        lod = -1;
        return true;
    }
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '4') {
        lod = text[0] - '0';
        return true;
    }
    return false;
}
} // namespace

bool CityGmlToQmx::Run(const std::wstring& source, const std::wstring& destination,
                       const std::string& lodText, ConversionLog& log)
{
    int lod = -1;
    if (!levelOfDetail(lodText, lod)) {
        log.error("Unknown level of detail '" + lodText + "' (0 to 4 or MAX).");
        return false;
    }
    // UTF-8 files go to the parser as they stand; others are read and written again in UTF-8.
    std::unique_ptr<CityGmlBatches> batches = std::make_unique<CityGmlSlicer>(source);
    std::string error;
    // The own reader takes the batches of UTF-8 files; others keep the library's parser whole.
    bool ownReader = true;
    if (!batches->open(error) && static_cast<CityGmlSlicer&>(*batches).otherEncoding()) {
        batches = std::make_unique<CityGmlSplitter>(source);
        batches->open(error);
        ownReader = false;
    }
    if (!error.empty()) {
        log.error(error);
        return false;
    }
    CityGmlBatches& splitter = *batches;
    // The first batch before anything is written: it names the coordinate system when the
    // envelope does not.
    std::string first;
    size_t members = 0;
    const bool haveFirst = splitter.next(kBatchMembers, first, members, error);
    if (!error.empty()) {
        log.error(error);
        return false;
    }

    citygml::ParserParams params;
    params.minLOD = lod < 0 ? 0 : static_cast<unsigned>(lod);
    params.maxLOD = lod < 0 ? 4 : static_cast<unsigned>(lod);
    params.keepVertices = true; // footprints come from the rings
    auto parserLog = std::make_shared<ParserLog>(log);
    // The parser sets itself up on its first use, which must happen on one thread; batches the
    // own reader takes never need it.
    std::once_flag parserReady;
    auto libraryParse = [&](std::string& document, std::string& parseError) {
        std::call_once(parserReady, [&] {
            std::string empty = "<core:CityModel xmlns:core=\"http://www.opengis.net/citygml/2.0\"/>";
            std::string ignored;
            parse(empty, params, parserLog, ignored);
        });
        return parse(document, params, parserLog, parseError);
    };

    const std::wstring temporary = destination + L".part";
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm", L"-journal"}) {
        kvo::File::Remove(temporary + suffix);
    }
    const std::wstring folder = QFileInfo(QString::fromStdWString(source)).absolutePath().toStdWString();
    // Taken before the reader goes on: the name as the first batch left it.
    const std::string srsName = splitter.srsName();

    // The parser serialises its threads on a lock of its own (its text transcoding), so more than
    // two workers only wait; two overlap one batch's parse with another's conversion.
    const size_t workers = splitter.wholeFile() ? 1 : 2;
    Pipeline pipeline(3 * workers);
    std::string readError;
    PipelineThreads threads(pipeline);
    threads.start([&] {
        // An exception must not leave the thread: it would end the process.
        try {
            bool more = haveFirst && pipeline.add(std::move(first));
            while (more) {
                std::string document;
                size_t n = 0;
                more =
                    splitter.next(kBatchMembers, document, n, readError) && pipeline.add(std::move(document));
            }
        } catch (const std::exception& e) {
            readError = std::string("The CityGML file cannot be read: ") + e.what();
        } catch (...) {
            readError = "The CityGML file cannot be read.";
        }
        if (!readError.empty()) {
            pipeline.stop();
        }
        pipeline.endOfInput();
    });
    for (size_t i = 0; i < workers; ++i) {
        threads.start([&] {
            CityObjectConverter converter(lod, log);
            size_t index = 0;
            std::string document;
            while (pipeline.take(index, document)) {
                std::string parseError;
                std::vector<ConvertedFeature> features;
                size_t skipped = 0;
                // The batch fails instead of the process: an exception leaving the thread (the
                // parser's set-up, the converter, the log's callback) would end it.
                try {
                    std::shared_ptr<const citygml::CityModel> model;
                    if (ownReader) {
                        model = CityGmlReader::Read(document, params, parserLog);
                    }
                    if (model || (model = libraryParse(document, parseError))) {
                        std::string().swap(document);
                        converter.convert(*model, features, skipped);
                    }
                } catch (const std::exception& e) {
                    features.clear();
                    parseError = std::string("The CityGML file cannot be converted: ") + e.what();
                } catch (...) {
                    features.clear();
                    parseError = "The CityGML file cannot be converted.";
                }
                pipeline.converted(index, std::move(features), skipped, parseError);
            }
        });
    }

    // The file is laid out while the workers read the first batches.
    QmxWriter writer(temporary, folder, log);
    const bool northFirst = QmxWriter::NorthFirst(srsName);
    if (northFirst) {
        log.info("The file's coordinate system " + srsName +
                 " gives latitude (or northing) first; its objects are taken in that order.");
    }
    bool ok = writer.open(QmxWriter::CoordSysFromSrsName(srsName), northFirst);
    size_t written = 0, skipped = 0;
    Batch batch;
    while (ok && pipeline.next(batch)) {
        if (!batch.error.empty()) {
            log.error(batch.error);
            ok = false;
            break;
        }
        skipped += batch.skipped;
        for (ConvertedFeature& f : batch.features) {
            ok = ok && writer.write(f);
            ++written;
        }
    }
    threads.join();
    if (!readError.empty()) {
        log.error(readError);
        ok = false;
    }
    if (!ok || !writer.finish()) {
        writer.abort();
        return false;
    }
    if (parserLog->count() > kMaxParserRemarks) {
        log.warn(std::to_string(parserLog->count() - kMaxParserRemarks) +
                 " further remarks of the CityGML parser.");
    }
    if (skipped > 0) {
        log.warn(std::to_string(skipped) + " city objects have no geometry at the level of detail " +
                 lodText + " and were left out.");
    }
    // The new file takes the place of the old one in one step.
    if (!writer.moveTo(destination)) {
        return false;
    }
    log.info("Converted " + std::to_string(written) + " city objects into " + kvo::W2U(destination));
    return true;
}

} // namespace fme
