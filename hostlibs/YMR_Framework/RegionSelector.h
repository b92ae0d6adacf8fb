#pragma once
// A region drawn in the host's 3D view: while a selector lives and holds a region, the view draws
// that region in the selector's spatial shape (1 polygon, 8 axis-aligned extent). Destroying the
// selector removes its drawing. Drawn() lists what the view draws now, oldest first.
// GUI thread only.

#include "YMR_Core/GeometryBuffer.h"

#include <QObject>

#include <vector>

namespace kvo {

class RegionSelector : public QObject
{
    Q_OBJECT
public:
    enum SpatialShape
    {
        Polygon = 1,
        Extent = 8
    };

    explicit RegionSelector(int shape, QObject* parent = nullptr);
    ~RegionSelector() override;

    int shape() const { return m_shape; }
    // The region is shared with the caller, not copied: the view draws its current state. An
    // empty pointer draws nothing.
    void setRegion(const GeometryBufferPtr& region);
    GeometryBufferPtr region() const { return m_region; }

    static std::vector<const RegionSelector*> Drawn();

signals:
    void regionChanged();

private:
    int m_shape;
    GeometryBufferPtr m_region;
};

} // namespace kvo
