#include "service_plugin/Operations/Http/ReplyBody.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Utils/Utf8Text.h"

namespace kvo {

QString ReplyBody::Text(const QByteArray& body, bool decode)
{
    const QString text = QString::fromUtf8(body);
    return (decode ? ServiceUtil::FromPercentEncoding(text) : text).trimmed();
}

JsonTree ReplyBody::Json(const QByteArray& body)
{
    if (!body.isNull() && !body.contains('%') && !body.contains('\0') &&
        Utf8Text::WellFormed(body.constData(), body.size())) {
        // The blanks trimmed() takes off the start and the reader would not skip. Those at the end
        // never change what the reader gives: it stops at the end of the first value.
        int start = 0;
        while (start < body.size() && (body[start] == ' ' || (body[start] >= '\t' && body[start] <= '\r'))) {
            ++start;
        }
        if (start == body.size() || static_cast<uchar>(body[start]) < 0x80) {
            return JsonTree::ParseUtf8(
                QByteArray::fromRawData(body.constData() + start, body.size() - start));
        }
    }
    return JsonTree::Parse(Text(body, true));
}

} // namespace kvo
