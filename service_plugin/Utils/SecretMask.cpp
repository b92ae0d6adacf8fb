/*
 * Masks text by running regular expressions over it, each of which captures the part to keep and
 * replaces the rest. Body builds on Text and adds the patterns for named values; HeaderValue
 * either cuts the value itself or hands it to Body. The patterns are compiled once, on first use.
 */
#include "service_plugin/Utils/SecretMask.h"

#include <QRegularExpression>

namespace kvo {

namespace {

const QRegularExpression& urlUserInfo()
{
    static const QRegularExpression re(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s@]+@"));
    return re;
}

// "name": "value" where the name holds a credential word; escaped quotes stay inside the value.
const QRegularExpression& jsonMember()
{
    static const QRegularExpression re(
        QStringLiteral(
            "(\"[^\"\\\\]*(?:token|secret|password)[^\"\\\\]*\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The same one level down: JSON text inside a JSON string, its quotes escaped.
const QRegularExpression& escapedJsonMember()
{
    // jsonMember cannot match here, since its names exclude backslashes. Three backslashes and a
    // quote are a quote within the inner value and do not end it.
    static const QRegularExpression re(
        QStringLiteral(
            R"((\\"[^"\\]*(?:token|secret|password)[^"\\]*\\"\s*:\s*)\\"(?:\\\\\\"|\\[^"]|[^"\\])*\\")"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& formField()
{
    // The name must start at the beginning of the text or after & or ?, and the value runs to the
    // next & or blank: a=1&my_token=x&b=2 becomes a=1&my_token=***&b=2.
    static const QRegularExpression re(QStringLiteral("((?:^|[&?])[^=&?\\s\"]*(?:token|secret|password)"
                                                      "[^=&?\\s\"]*=)[^&\\s]*"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isCredentialsHeader(const QByteArray& name)
{
    const QByteArray lower = name.trimmed().toLower();
    return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
           lower == "set-cookie";
}

} // namespace

const char* const SecretMask::Hidden = "***";

QString SecretMask::Url(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

QString SecretMask::Text(const QString& text)
{
    QString result = text;
    result.replace(urlUserInfo(), QStringLiteral("\\1***@"));
    return result;
}

QByteArray SecretMask::HeaderValue(const QByteArray& name, const QByteArray& value)
{
    if (isCredentialsHeader(name)) {
        const QByteArray trimmed = value.trimmed();
        const int blank = trimmed.indexOf(' ');
        // "Basic abc" becomes "Basic ***"; a value without a blank is replaced as a whole.
        return blank > 0 ? trimmed.left(blank) + ' ' + Hidden : QByteArray(Hidden);
    }
    return Body(value);
}

QString SecretMask::Body(const QString& body)
{
    QString result = Text(body);
    result.replace(jsonMember(), QStringLiteral("\\1\"***\""));
    // Puts the escaped quotes back, so that the surrounding JSON string stays intact.
    result.replace(escapedJsonMember(), QStringLiteral(R"(\1\"***\")"));
    result.replace(formField(), QStringLiteral("\\1***"));
    return result;
}

QByteArray SecretMask::Body(const QByteArray& body)
{
    return Body(QString::fromUtf8(body)).toUtf8();
}

} // namespace kvo
