#pragma once
// GDAL's and PROJ's command-line tools for fixtures: sources written by ogr2ogr in the formats
// and coordinate systems users have, reference coordinates from cs2cs.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sstream>
#include <string>

namespace ymrtest {

// Runs a tool with input on its standard input; its standard output, or an empty text (with a
// note on stderr) when it does not run or fails.
inline std::string runTool(const QString& program, const QStringList& args, const std::string& input = "",
                           bool* ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    bool done = p.waitForStarted();
    if (done) {
        p.write(input.data(), static_cast<qint64>(input.size()));
        p.closeWriteChannel();
        done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    if (ok) {
        *ok = done;
    }
    if (!done) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        return {};
    }
    return p.readAllStandardOutput().toStdString();
}

// ogr2ogr with these arguments; false when it fails.
inline bool ogr2ogr(const QStringList& args)
{
    bool ok = false;
    runTool(QStringLiteral("ogr2ogr"), args, "", &ok);
    return ok;
}

// Two squares of about 100 m around a place, in WGS 84 longitude and latitude, as GeoJSON; each
// has an "id" ("sq0", "sq1").
inline std::string squaresAround(double lon, double lat)
{
    std::ostringstream s;
    s.precision(12);
    s << R"({"type": "FeatureCollection", "features": [)";
    for (int i = 0; i < 2; ++i) {
        const double x = lon + i * 0.01, y = lat + i * 0.005, d = 0.001;
        s << (i ? "," : "") << R"({"type": "Feature", "properties": {"id": "sq)" << i
          << R"("}, "geometry": {"type": "Polygon", "coordinates": [[)"
          << "[" << x << "," << y << "],[" << x + d << "," << y << "],[" << x + d << "," << y + d << "],["
          << x << "," << y + d << "],[" << x << "," << y << "]]]}}";
    }
    return s.str() + "]}";
}

} // namespace ymrtest
