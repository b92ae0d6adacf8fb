#pragma once
// Converts a CityGML file into a new model exchange file: the file is read in batches of
// city objects (CityGmlSlicer, or CityGmlSplitter for files not in UTF-8), the batches are
// parsed and converted on worker threads (libcitygml, CityObjectConverter) and written in file
// order (QmxWriter). Memory stays bounded by the batches in flight, whatever the size of the file.
//
// The destination is replaced only when the whole file converted: a failure (a refused or
// broken file, a write error) leaves what was there before. Reasons go to the log.

#include "FME/ConversionLog.h"

#include <string>

namespace fme {

class CityGmlToQmx
{
public:
    // lod: "0" to "4", or "MAX" for the highest level each object has.
    static bool Run(const std::wstring& source, const std::wstring& destination, const std::string& lod,
                    ConversionLog& log);
};

} // namespace fme
