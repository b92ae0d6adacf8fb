/*
 * Turns one conversion request into a call of CityGmlToQmx or OgrToQmx. The workspace file picks
 * the reader, while the caller's pairs supply the paths, the LOD and the log file. The first check
 * that fails ends the run through fail, which leaves its text in the session and returns 1.
 * Success clears that text and returns 0.
 */
#include "FME/WorkspaceRunner.h"

#include "FME/CityGmlToQmx.h"
#include "FME/ConversionLog.h"
#include "FME/EngineSession.h"
#include "FME/OgrToQmx.h"

#include "YMR_Core/StringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <map>

namespace fme {

namespace {
// A workspace file is a few lines; anything larger is not one.
const qint64 kMaxWorkspaceSize = 64 * 1024;

// A key given twice keeps its last value. Keys read before a bad line stay in the map, so it is of
// use only after true.
bool readWorkspace(const std::string& path, std::map<std::string, std::string>& keys, std::string& error)
{
    QFile file(QString::fromStdString(path));
    // The size is checked before readAll, which would load the whole file into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxWorkspaceSize) {
        error = "Workspace not found or not readable: " + path;
        return false;
    }
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const int eq = line.indexOf('=');
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c"; "=x" has no key
        // and is refused.
        if (eq <= 0) {
            error = "Workspace " + path + " has a line that is no setting: " + line.toStdString();
            return false;
        }
        keys[line.left(eq).trimmed().toStdString()] = line.mid(eq + 1).trimmed().toStdString();
    }
    return true;
}
} // namespace

int WorkspaceRunner::fail(const std::string& reason)
{
    m_session.setLastError(reason);
    return 1;
}

int WorkspaceRunner::runWithParameters(const IFMEString& workspace, const IFMEStringArray& parameters)
{
    if (!m_session.initialised()) {
        return fail("The session is not initialised.");
    }
    std::map<std::string, std::string> keys;
    std::string error;
    if (!readWorkspace(workspace.data(), keys, error)) {
        return fail(error);
    }
    // With an odd count, elementAt(i + 1) below would read past the last entry.
    if (parameters.entries() % 2 != 0) {
        return fail("Parameters must come in name, value pairs.");
    }
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < parameters.entries(); i += 2) {
        values[parameters.elementAt(i)] = parameters.elementAt(i + 1);
    }
    // Indexing a map gives an empty string for a missing key, so the checks below catch absent
    // settings as well as empty ones.
    const std::string reader = keys["reader"];
    const std::wstring source = kvo::U2W(values["SourceDataset_CITYGML"]);
    const std::wstring destination = kvo::U2W(values["DestDataset_QMX"]);
    if (keys["writer"] != "QMX") {
        return fail("Workspace " + std::string(workspace.data()) + " does not write QMX.");
    }
    if (source.empty() || destination.empty()) {
        return fail("The source and the destination dataset must be given.");
    }
    if (!QFileInfo(QString::fromStdWString(source)).isFile()) {
        return fail("The source dataset does not exist: " + kvo::W2U(source));
    }
    ConversionLog log(m_session.logCallback(), values["LogFile"]);
    bool ok = false;
    if (reader == "CITYGML") {
        // Only a missing LOD becomes "MAX"; one given as empty is passed on empty.
        const std::string lod = values.count("LOD") ? values["LOD"] : "MAX";
        ok = CityGmlToQmx::Run(source, destination, lod, log);
    } else if (reader == "KML" || reader == "SHAPE") {
        ok = OgrToQmx::Run(source, destination, reader == "KML" ? OgrToQmx::Kml : OgrToQmx::Shape, log);
    } else {
        return fail("Workspace " + std::string(workspace.data()) + " names no known reader.");
    }
    if (!ok) {
        return fail(log.lastError().empty() ? "The conversion failed." : log.lastError());
    }
    m_session.setLastError("");
    return 0;
}

} // namespace fme
