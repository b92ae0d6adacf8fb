#pragma once
// Converts a KML file or a Shapefile into a new model exchange file through GDAL/OGR: each
// feature becomes a row of the table its geometry suits (points POINTS, lines ROADS, areas
// COVERAGES) with its fields as attributes ("Name" and "Description" fields as the name and
// description), its id as external id. The source is read with the network cut off; remote
// sources are refused. The destination is replaced only when the whole file converted.

#include "FME/ConversionLog.h"

#include <string>

namespace fme {

class OgrToQmx
{
public:
    enum Format
    {
        Kml,
        Shape
    };
    static bool Run(const std::wstring& source, const std::wstring& destination, Format format,
                    ConversionLog& log);
};

} // namespace fme
