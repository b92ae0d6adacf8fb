/*
 * Forwards each raster query to the object that getDecorated returns at that moment. The calls go
 * through this virtual method and not through m_decorated, so a subclass that overrides it
 * redirects all of them at once.
 */
#include "core_api/Import/Raster/DecoratedRasterData.h"

#include "YMR_Core/SRSCoordSys.h"

namespace kvo {

// Takes over the caller's reference, so the decorated raster lives at least as long as this
// object.
DecoratedRasterData::DecoratedRasterData(IRasterDataPtr decorated) : m_decorated(std::move(decorated)) {}

ymr::Vec<2, int64_t> DecoratedRasterData::getSize() const
{
    return getDecorated()->getSize();
}

bool DecoratedRasterData::isAlphaBand(unsigned band) const
{
    return getDecorated()->isAlphaBand(band);
}

unsigned DecoratedRasterData::getBandCount() const
{
    return getDecorated()->getBandCount();
}

std::wstring DecoratedRasterData::getBandDescription(unsigned band) const
{
    return getDecorated()->getBandDescription(band);
}

unsigned DecoratedRasterData::getBandBitDepth(unsigned band) const
{
    return getDecorated()->getBandBitDepth(band);
}

bool DecoratedRasterData::isGeoReferenced() const
{
    return getDecorated()->isGeoReferenced();
}

ymr::Mat3d DecoratedRasterData::getCellToWorld() const
{
    // A subclass that only moves the raster can override this alone: readImage is addressed in
    // cells, which a new placement leaves as they are.
    return getDecorated()->getCellToWorld();
}

std::vector<std::wstring> DecoratedRasterData::getSourceFiles() const
{
    return getDecorated()->getSourceFiles();
}

IImagePtr DecoratedRasterData::readImage(const CellBox& cells, int pixelFormat,
                                         const std::vector<uint64_t>& bands,
                                         const std::vector<float>& noDataValues, const ymr::Color* mask) const
{
    // The cell box is passed on as it is, in the decorated raster's own cell indices; a subclass
    // that changes size or cell order has to convert it first.
    return getDecorated()->readImage(cells, pixelFormat, bands, noDataValues, mask);
}

IRasterData::SampleFormat DecoratedRasterData::getBandSampleFormat(unsigned band) const
{
    return getDecorated()->getBandSampleFormat(band);
}

bool DecoratedRasterData::getNoDataValue(unsigned band, double& value) const
{
    return getDecorated()->getNoDataValue(band, value);
}

std::wstring DecoratedRasterData::getBandUnit(unsigned band) const
{
    return getDecorated()->getBandUnit(band);
}

std::shared_ptr<SRSCoordSys> DecoratedRasterData::getCoordSys() const
{
    return getDecorated()->getCoordSys();
}

} // namespace kvo
