/*
 * Asks the store for one page of the objects under a prefix and reads the XML answer into entries
 * of key, date and size. Initialize stores the prefix and marker, from which the query is built
 * when the address is put together. The reply then goes from ParseReplyData to ParseListing, which
 * finds the list element and leaves its content to the helpers here. Results reach the members
 * only when the whole text was well-formed.
 */
#include "service_plugin/Operations/Http/Raster/OpGetRasterFileInfo.h"

#include <QXmlStreamReader>

namespace kvo {

namespace {

// Just empty text, "0" and "false" in any case mean a complete listing; other text, such as "true"
// or "1", means that more follows.
bool truncatedText(const QString& text)
{
    return !(text.isEmpty() || text == QLatin1String("0") ||
             text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

QDateTime readDate(const QString& text)
{
    // Text that neither format can read gives an invalid date, not an error, so the entry is still
    // listed.
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        date = QDateTime::fromString(text, Qt::ISODate);
    }
    return date;
}

// Reads the children of the current "Contents" element into one entry.
RasterOperation::ContentInfo readContents(QXmlStreamReader& xml)
{
    RasterOperation::ContentInfo info;
    // The loop ends at the closing tag of "Contents". Each branch must therefore consume its child
    // up to the end tag, which is why unknown children are skipped explicitly.
    while (xml.readNextStartElement()) {
        const QStringRef name = xml.name();
        if (name == QLatin1String("Key")) {
            info.Key = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == QLatin1String("LastModified")) {
            info.LastModified =
                readDate(xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
        } else if (name == QLatin1String("Size")) {
            bool ok = false;
            info.Size =
                xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toULongLong(&ok);
            // A missing or unreadable size is not told apart from a real 0.
            if (!ok) {
                info.Size = 0;
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return info;
}

// Inside a "ListBucketResult": the first "IsTruncated" child and the "Contents" at any depth.
void readPage(QXmlStreamReader& xml, bool& truncated, QList<RasterOperation::ContentInfo>& contents)
{
    bool flagRead = false;
    // Counts the open elements below the list element, so an end tag at depth 0 is the list's own.
    // "Contents" and the flag are consumed with their end tags and never counted: an entry inside
    // one wrapper element is read at depth 1, and the wrapper's end brings it back to 0.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 0) {
                return;
            }
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("Contents")) {
                contents.append(readContents(xml));
            } else if (depth == 0 && !flagRead && xml.name() == QLatin1String("IsTruncated")) {
                truncated =
                    truncatedText(xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
                flagRead = true;
            } else {
                ++depth;
            }
        }
    }
}

} // namespace

const QString OpGetRasterFileInfo::CurrentVersion = QStringLiteral("2.0.0");

OpGetRasterFileInfo::OpGetRasterFileInfo()
    : RasterOperation(QStringLiteral("getrasterfileinfo"), CurrentVersion, GET)
{
}

OpGetRasterFileInfo::~OpGetRasterFileInfo() = default;

void OpGetRasterFileInfo::Initialize(const AccessInfo& access, const QString& storeRoot,
                                     const QString& prefix, const QString& marker)
{
    HttpOperation::Initialize(access, true);
    SetStoreRoot(storeRoot);
    m_prefix = prefix;
    m_marker = marker;
    m_truncated = false;
    m_contents.clear();
}

QString OpGetRasterFileInfo::GetListQuery() const
{
    // Slashes are encoded too: prefix "a/b c" gives "?prefix=a%2Fb%20c".
    QString query = QStringLiteral("?prefix=") + QString::fromLatin1(QUrl::toPercentEncoding(m_prefix));
    if (!m_marker.isEmpty()) {
        query += QStringLiteral("&marker=") + QString::fromLatin1(QUrl::toPercentEncoding(m_marker));
    }
    return query;
}

void OpGetRasterFileInfo::AppendObjectPath(QString& url) const
{
    url += GetListQuery();
}

void OpGetRasterFileInfo::ParseListing(const QByteArray& body, bool& truncated, QList<ContentInfo>& contents)
{
    QXmlStreamReader xml(body);
    // Collected apart from the caller's list, so an XML error halfway through leaves both output
    // arguments as they were.
    QList<ContentInfo> read;
    // Starts from the caller's value, which therefore stands when the page has no "IsTruncated".
    bool flag = truncated;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("ListBucketResult")) {
            readPage(xml, flag, read);
        }
    }
    // Text that is not XML is an empty, complete page.
    if (xml.hasError()) {
        return;
    }
    truncated = flag;
    // Entries are added to what the list already holds; a caller that wants this page alone must
    // empty it first.
    contents.append(read);
}

void OpGetRasterFileInfo::ParseReplyData(QNetworkReply* reply)
{
    // Cleared before the checks, so a failed request does not leave an earlier page's entries
    // behind.
    m_contents.clear();
    if (!reply) {
        m_httpStatus = 500;
        SetNetworkError(QNetworkReply::UnknownNetworkError);
        return;
    }
    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    SetNetworkError(reply->error());
    // A page that broke off after its OK fails in the base, which gives it this operation's message.
    if (reply->error() != QNetworkReply::NoError) {
        return;
    }
    ParseListing(reply->readAll(), m_truncated, m_contents);
}

QString OpGetRasterFileInfo::BrokenReplyMessage(const QString& reason) const
{
    return tr("Listing the stored textures failed: %1").arg(reason);
}

} // namespace kvo
