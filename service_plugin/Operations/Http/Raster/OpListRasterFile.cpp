/*
 * Gathers a paged listing into one list by running a separate OpGetRasterFileInfo for each page in
 * turn. Initialize stores the query and has to come before Execute, which hands its own access
 * info and store root to every page. Page status and error text are copied back, so a caller asks
 * this object about the outcome.
 */
#include "service_plugin/Operations/Http/Raster/OpListRasterFile.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Raster/OpGetRasterFileInfo.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

const QString OpListRasterFile::CurrentVersion = QStringLiteral("2.0.0");

OpListRasterFile::OpListRasterFile() : RasterOperation(QStringLiteral("listrasterfile"), CurrentVersion, GET)
{
}

OpListRasterFile::~OpListRasterFile() = default;

void OpListRasterFile::Initialize(const AccessInfo& access, const QString& storeRoot, const QString& prefix,
                                  const QString& startMarker)
{
    HttpOperation::Initialize(access, true);
    SetStoreRoot(storeRoot);
    m_prefix = prefix;
    m_startMarker = startMarker;
    m_contents.clear();
}

bool OpListRasterFile::Execute()
{
    Reset();
    m_contents.clear();
    m_pages = 0;
    // The loop advances a local copy, so m_startMarker is kept and a second Execute begins at the
    // same place.
    QString marker = m_startMarker;
    for (;;) {
        OpGetRasterFileInfo page;
        // The added slash keeps siblings out: prefix "a/b" asks for "a/b/", which "a/bc/x" does
        // not match.
        page.Initialize(GetAccessInfo(), GetStoreRoot(), m_prefix + QLatin1Char('/'), marker);
        const bool ok = page.Execute();
        ++m_pages;
        m_httpStatus = page.GetHttpStatus();
        if (!ok) {
            m_contents.clear();
            m_errorMessage = page.GetErrorMessage();
            return false;
        }
        m_contents.append(page.GetContents());
        if (!page.IsTruncated()) {
            return true;
        }
        // A store that does not advance would page for ever.
        const QString next = page.GetContents().isEmpty()
                                 ? marker
                                 : ServiceUtil::FromPercentEncoding(page.GetContents().last().Key);
        // The key was decoded because the next page encodes its marker again: "a%20b" left as it
        // is would go out as "a%2520b".
        if (next == marker) {
            m_contents.clear();
            throw ServiceException(
                logsrc::OpListRasterFile, __LINE__, SEC_INVALID_ARGUMENT,
                tr("The raster file list operation has encountered an unforeseen error.").toStdWString());
        }
        marker = next;
    }
}

} // namespace kvo
