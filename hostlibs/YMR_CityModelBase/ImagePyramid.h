#pragma once
// The image pyramid builder of the host: cuts a large tiled image into tiles of one size on
// every level from the full resolution (the leaf level) up to the level where one tile holds
// the whole image (level 0), and hands every tile to a processor. Level k halves the size of
// level k + 1 (rounding up); the tiles of a level count from its top left corner.
//
// Leaf tiles are read in Z order from a pool of threads; a coarser tile is built from its four
// children (each 2 x 2 cells averaged) as soon as the last of them is processed, so that at
// most a few tiles per thread and level are held at a time, whatever the size of the image.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Image.h"

#include <cstdint>

namespace kvo {

class Progress;

class ImagePyramid
{
public:
    using Size = ymr::Vec<2, int64_t>;

    struct TileKey
    {
        int32_t level;
        int32_t row;    // y index
        int32_t column; // x index
    };

    // The image to cut. readTile is called from several threads at once.
    class ITiledImage
    {
    public:
        virtual ~ITiledImage() = default;
        // The leaf tile at column, row in pixelFormat(): tileSize() square, smaller at the right
        // and bottom edges (it may reach a little past the image). Null when it cannot be read:
        // the build then stops and fails.
        virtual IImagePtr readTile(int64_t column, int64_t row) = 0;
        virtual Size imageSize() const = 0;
        virtual int64_t tileSize() const = 0;
        virtual bool isTexture() const = 0;
        // IImage::RGBA8 or IImage::Float32.
        virtual int pixelFormat() const = 0;
    };

    class IImageProcessor
    {
    public:
        virtual ~IImageProcessor() = default;
        // Takes one tile of one level; called from several threads at once, worker being the
        // index of the calling thread. False stops the build, which then fails.
        virtual bool processTile(const TileKey& key, const IImagePtr& image, unsigned worker) = 0;
        // The coarsest level the processor takes: the levels above it are not built.
        virtual int coarsestLevel() const { return 0; }
        // True when the processor reads each leaf tile itself (in pieces, say, to hold less of
        // it) and so takes a null image for it. Only heeded when coarsestLevel() is the leaf
        // level, as no coarser tile can then be built from the leaves.
        virtual bool readsLeafTiles() const { return false; }
    };

    enum Result
    {
        Completed,
        Cancelled,
        Failed,
    };

    // The level of full resolution: how often the image is halved until one tile holds it.
    static int GetLeafLevel(const Size& imageSize, int64_t tileSize);
    // Tiles in x and y of the image halved halvings times (0: at full resolution); 0, 0 for an
    // empty image or tile size.
    static Size TilesOnLevel(const Size& imageSize, int64_t tileSize, int halvings);
    // Tiles of all levels together.
    static int64_t TileCount(const Size& imageSize, int64_t tileSize);

    // Builds the pyramid with threads threads (0: one per processor the process may use), the
    // sides of coarser tiles rounded up to a multiple of sizeMultiple. The progress (optional,
    // owned by the caller's thread) advances on the calling thread with the share of tiles
    // processed, and a cancel requested on it stops the build after the tiles in work. Failed for
    // an empty image, a pixel format other than RGBA8 and Float32, a tile that cannot be read or
    // processed, or an exception in a thread (logged).
    static Result Create(ITiledImage& image, IImageProcessor& processor, int64_t sizeMultiple,
                         Progress* progress, unsigned threads = 0);
};

} // namespace kvo
