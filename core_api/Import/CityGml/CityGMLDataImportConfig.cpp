/*
 * Lets the import work on a CityGML file by way of a converted copy. srcDb asks GetTempQmxDb,
 * which reuses the copy while the record beside it still matches the source and otherwise runs an
 * FmeSession. A conversion has up to three files side by side: the result, its ".source" record
 * and its ".notes" with the engine's warnings. The record is emptied before the engine starts and
 * filled only after it succeeds, so a run that breaks off is repeated at the next use.
 */
#include "core_api/Import/CityGml/CityGMLDataImportConfig.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/CityGml/FmeSession.h"
#include "core_api/Import/ModelExchange/KvoicDataImporter.h"
#include "core_api/Import/SourceDigest.h"

#include "FdoBridge/ConnectionString.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace kvo::api {

const wchar_t* const CityGMLDataImportConfig::PROVIDER_GUID = L"KVO_CITYGML_CFG";

namespace {
// The initialiser runs the registration; the bool only gives it something to initialise.
// DataImportConfig::Create finds the factory under this GUID.
[[maybe_unused]] const bool cityGMLKindRegistered =
    DataImportConfig::RegisterKind(CityGMLDataImportConfig::PROVIDER_GUID, [](const CoreCityModel* model) {
        return std::make_shared<CityGMLDataImportConfig>(model);
    });

// The range check matters because decode casts whatever number was stored: Lod2 gives "2", while
// 5, 7 or -1 give "MAX" instead of reading outside the table.
const char* levelText(CityGMLDataImportConfig::Lod lod)
{
    static const char* const levels[] = {"0", "1", "2", "3", "4"};
    return lod >= 0 && lod <= 4 ? levels[lod] : "MAX";
}

// What a conversion was made from, kept beside it: the source's state when the conversion began,
// the file system's time then and, for a source not older than that time, its contents' digest.
// As in git's index, a file changed within the time stamp of its recorded state keeps that state
// (same size, same times), so only a source older than the record's time is trusted by its state.
struct SourceRecord
{
    FileState state;
    // Seconds, then nanoseconds, as in the state's own time pairs.
    int64_t since[2] = {0, 0};
    std::string digest;
};

bool before(const int64_t (&a)[2], const int64_t (&b)[2])
{
    // Nanoseconds decide only when the seconds are equal: {9, 900} is before {10, 0}, and {10, 5}
    // is before {10, 7}.
    return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
}

bool racy(const SourceRecord& r)
{
    // An equal time counts as racy too. With since {100, 500}, a source modified at {100, 499} is
    // judged by its state alone, while one at {100, 500} needs its digest. Either of the two times
    // is enough to make it racy.
    return !before(r.state.modified, r.since) || !before(r.state.changed, r.since);
}

std::wstring recordPath(const std::wstring& converted)
{
    return converted + L".source";
}

bool readRecord(const std::wstring& converted, SourceRecord& r)
{
    QFile file(QString::fromStdWString(recordPath(converted)));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    std::istringstream in(file.readAll().toStdString());
    FileState& s = r.state;
    // All ten fields must be read. The empty file that startRecord leaves, or one cut short, fails
    // here and so counts as no record.
    return static_cast<bool>(in >> s.device >> s.inode >> s.size >> s.modified[0] >> s.modified[1] >>
                             s.changed[0] >> s.changed[1] >> r.since[0] >> r.since[1] >> r.digest);
}

// Empties the record (a conversion that fails or stops leaves none to trust) and takes the file
// system's time from it: the clock that stamps files lags the system clock by up to a tick.
bool startRecord(const std::wstring& converted, SourceRecord& r)
{
    // O_TRUNC does the emptying, and opening for writing also gives the file the fresh
    // modification time read below. The folder must exist already, since open creates only the
    // file.
    const int fd =
        ::open(kvo::W2U(recordPath(converted)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    struct stat info
    {
    };
    const bool ok = fd >= 0 && ::fstat(fd, &info) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    r.since[0] = info.st_mtim.tv_sec;
    r.since[1] = info.st_mtim.tv_nsec;
    return ok;
}

bool writeRecord(const std::wstring& converted, const SourceRecord& r)
{
    const FileState& s = r.state;
    std::ostringstream out;
    // Same order as in readRecord. An empty digest is written as "-", because a missing last field
    // would make the whole record unreadable.
    out << s.device << ' ' << s.inode << ' ' << s.size << ' ' << s.modified[0] << ' ' << s.modified[1] << ' '
        << s.changed[0] << ' ' << s.changed[1] << ' ' << r.since[0] << ' ' << r.since[1] << ' '
        << (r.digest.empty() ? "-" : r.digest) << '\n';
    QFile file(QString::fromStdWString(recordPath(converted)));
    const QByteArray text = QByteArray::fromStdString(out.str());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Empty when the file cannot be read; that never equals a recorded digest, which has at least one
// character.
std::string contentsDigest(const std::wstring& path)
{
    Digest64 digest;
    return addFileDigest(digest, path) ? digest.hex() : std::string();
}

// True when the conversion is there and was made from the source as it is now.
bool convertedIsCurrent(const std::wstring& source, const std::wstring& converted)
{
    SourceRecord r;
    // The cheap tests come first, and the contents are read only for a racy record. The state must
    // match in either case.
    if (!kvo::File::IsFile(converted) || !readRecord(converted, r) || !(fileStates({source})[0] == r.state)) {
        return false;
    }
    // A racy record with "-" has no digest to compare, so the source is converted again.
    return !racy(r) || (r.digest != "-" && contentsDigest(source) == r.digest);
}
} // namespace

CityGMLDataImportConfig::CityGMLDataImportConfig(const CoreCityModel* model_) : KvoicDataImportConfig(model_)
{
    zHandling = 2;
    sourceGeometryZFdoExpression = L"0.0";
}

std::wstring CityGMLDataImportConfig::ConvertedPath(const CoreCityModel* model,
                                                    const std::wstring& cityGmlPath, Lod lod)
{
    const QFileInfo file(QString::fromStdWString(cityGmlPath));
    // The absolute path is hashed, so a relative and a full path to one file share a folder. 16
    // hex digits of the SHA-1 keep the folder name short.
    const QByteArray key =
        QCryptographicHash::hash(file.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // The temporary folder is joined without a separator, so it has to end with one. Lod2 of
    // town.gml gives "CityGML/", the 16 digits, then "/town.gml2.qmx"; LodMax ends in "5.qmx".
    return model->getTempDataFolder() + L"CityGML/" + QString::fromLatin1(key).toStdWString() + L"/" +
           file.fileName().toStdWString() + std::to_wstring(static_cast<int>(lod)) + L".qmx";
}

std::wstring CityGMLDataImportConfig::GetTempQmxDb(const CoreCityModel* model,
                                                   const std::wstring& cityGmlPath, Lod lod,
                                                   std::wstring* error)
{
    if (!model || !kvo::File::Exists(cityGmlPath)) {
        if (error) {
            *error = L"The CityGML file does not exist: " + cityGmlPath;
        }
        return {};
    }
    const std::wstring converted = ConvertedPath(model, cityGmlPath, lod);
    if (!convertedIsCurrent(cityGmlPath, converted)) {
        // Must come before startRecord, which creates its file in this folder.
        kvo::File::CreatePrivateDirectory(kvo::File::DirName(converted));
        SourceRecord record;
        const bool recording = startRecord(converted, record);
        // The state is taken before the engine reads the source. If the source changes during the
        // conversion, the next comparison sees a different state and converts again; a state taken
        // afterwards would hide the change.
        record.state = fileStates({cityGmlPath})[0];
        if (recording && racy(record)) {
            record.digest = contentsDigest(cityGmlPath);
        }
        FmeSession session;
        bool ok = session.init();
        if (ok) {
            kvo::Progress progress(L"Loading CityGML...", 0, 0, true);
            ok = session.convertToQMX(FmeSession::CityGml, cityGmlPath.c_str(), converted.c_str(),
                                      levelText(lod));
        }
        if (!ok) {
            if (error) {
                *error = kvo::U2W(session.lastError());
            }
            // The record stays empty here, so whatever the engine left at the converted path is
            // not reused.
            return {};
        }
        QFile notes(QString::fromStdWString(converted + L".notes"));
        if (notes.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const std::string& w : session.warnings()) {
                // One warning per line, since ConversionNotes splits at line breaks; a break
                // inside a warning becomes a space.
                notes.write(QByteArray::fromStdString(w).replace('\n', ' ') + '\n');
            }
        }
        // Without a record the next use converts again.
        if (recording && record.state.size >= 0) {
            writeRecord(converted, record);
        }
    }
    return fdo::MakeConnectionString(L"OSGeo.SQLite", converted);
}

std::vector<std::wstring> CityGMLDataImportConfig::ConversionNotes(const CoreCityModel* model,
                                                                   const std::wstring& cityGmlPath, Lod lod)
{
    std::vector<std::wstring> out;
    // Only reads what an earlier conversion left and never starts one, so GetTempQmxDb has to come
    // first. The model must not be null: ConvertedPath uses it unchecked.
    QFile notes(QString::fromStdWString(ConvertedPath(model, cityGmlPath, lod) + L".notes"));
    if (notes.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : notes.readAll().split('\n')) {
            // The line break after the last note leaves an empty piece at the end.
            if (!line.isEmpty()) {
                out.push_back(QString::fromUtf8(line).toStdWString());
            }
        }
    }
    return out;
}

fdo::DbHandle CityGMLDataImportConfig::srcDb() const
{
    // Freshness is checked at every call, so a source edited in the meantime is converted again
    // before the connection is made.
    const std::wstring connection = GetTempQmxDb(model, connectionString, lod);
    if (connection.empty()) {
        return fdo::DbHandle();
    }
    return fdo::DbHandle(
        fdo::DbPool::GetConnection(connection, sourceFdoProviderName, sourceFdoConfigString, false));
}

void CityGMLDataImportConfig::potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const
{
    // Calls the FDO rule by name, going past the direct base KvoicDataImportConfig.
    FdoDataImportConfig::potentialTargetClassesImpl(out);
}

std::shared_ptr<DataImporter> CityGMLDataImportConfig::createImporter() const
{
    return std::make_shared<KvoicDataImporter>(this);
}

void CityGMLDataImportConfig::encode(kvo::Dom& config) const
{
    KvoicDataImportConfig::encode(config);
    config[L"lod"] = kvo::Dom(static_cast<int64_t>(lod));
}

bool CityGMLDataImportConfig::decode(const kvo::Dom& config)
{
    const bool ok = KvoicDataImportConfig::decode(config);
    // The current level is passed as the fallback value. The number is not checked against the
    // enum; levelText handles values outside it.
    lod = static_cast<Lod>(config[L"lod"].asInt(lod));
    return ok;
}

} // namespace kvo::api
