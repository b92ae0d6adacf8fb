#pragma once
// Every page of a store listing: pages of "<prefix>/" from the start marker on, each next marker
// being the percent-decoded last key of the page before, until a page is not truncated. A failed
// page ends the listing with false, no entries and that page's status and message.
//
// Execute throws ServiceException 0x102 when the store does not advance: a truncated page that
// lists nothing or whose last key is the marker it was asked with.

#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

#include <QList>

namespace kvo {

class YMR_SERVICE_EXPORT OpListRasterFile : public RasterOperation
{
    Q_OBJECT
public:
    OpListRasterFile();
    ~OpListRasterFile() override;

    using RasterOperation::Initialize;
    void Initialize(const AccessInfo& access, const QString& storeRoot, const QString& prefix,
                    const QString& startMarker);
    bool Execute() override;

    const QList<ContentInfo>& GetContents() const { return m_contents; }
    // Pages read by the last Execute.
    int GetPageCount() const { return m_pages; }

private:
    static const QString CurrentVersion;
    QString m_prefix;
    QString m_startMarker;
    QList<ContentInfo> m_contents;
    int m_pages = 0;
};

} // namespace kvo
