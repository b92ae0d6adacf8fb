#pragma once
// A raster that stands for another one: every operation asks getDecorated and forwards the call
// unchanged. Subclasses change what they need (placement, values).

#include "core_api/CoreApiExport.h"

#include "YMR_Raster/IRasterData.h"

namespace kvo {

class YMR_COREAPI_EXPORT DecoratedRasterData : public IRasterData
{
public:
    // decorated must not be null.
    explicit DecoratedRasterData(IRasterDataPtr decorated);

    virtual IRasterDataPtr getDecorated() const { return m_decorated; }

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
    IRasterDataPtr m_decorated;
};

} // namespace kvo
