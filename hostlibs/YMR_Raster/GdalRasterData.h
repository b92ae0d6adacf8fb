#pragma once
// A raster read through GDAL: a file, or a virtual raster given as its XML text. It keeps what
// it reports (size, bands, placement) from opening, and a pool of GDAL handles for reading,
// one per thread that reads at the same time, so that reads run in parallel.
//
// Every GDAL call runs with network access cut off: a local file that names a URL reads as a
// failure. GDAL's messages go to the log, not to the standard error stream.

#include "YMR_Raster/IRasterData.h"

#include <memory>
#include <string>
#include <vector>

namespace kvo {

class GdalRasterData : public IRasterData
{
public:
    // Opens datasetName (UTF-8, as GDAL takes it); files are the files it stands for. Null
    // when GDAL cannot open it as a raster, with the reason in reason (when given).
    static std::shared_ptr<GdalRasterData> Open(const std::string& datasetName,
                                                std::vector<std::wstring> files, std::wstring* reason);
    // True when one of GDAL's raster drivers takes the local file for its own. Quiet, and
    // fetches nothing.
    static bool Identifies(const std::wstring& file);
    ~GdalRasterData() override;

    ymr::Vec<2, int64_t> getSize() const override;
    unsigned getBandCount() const override;
    std::wstring getBandDescription(unsigned band) const override;
    bool isAlphaBand(unsigned band) const override;
    unsigned getBandBitDepth(unsigned band) const override;
    bool isGeoReferenced() const override;
    ymr::Mat3d getCellToWorld() const override;
    std::vector<std::wstring> getSourceFiles() const override;
    IImagePtr readImage(const CellBox& cells, int pixelFormat, const std::vector<uint64_t>& bands,
                        const std::vector<float>& noDataValues, const ymr::Color* mask) const override;
    SampleFormat getBandSampleFormat(unsigned band) const override;
    bool getNoDataValue(unsigned band, double& value) const override;
    std::wstring getBandUnit(unsigned band) const override;
    std::shared_ptr<SRSCoordSys> getCoordSys() const override;

private:
    struct Impl;
    explicit GdalRasterData(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace kvo
