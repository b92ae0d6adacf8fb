/*
 * Converts between plain text and HTML in both directions: it escapes text and builds a message
 * page from it, and it reduces received HTML to readable text. ErrorMessage cuts a heading and a
 * paragraph out of an error page and passes both through ToPlainText. The functions keep no state
 * apart from constant patterns and tables built at first use.
 */
#include "service_plugin/Utils/HtmlText.h"

#include <QMap>
#include <QRegularExpression>
#include <QUrl>

namespace kvo {

// Each source character is looked at once and the output is never scanned again, so the ampersands
// added here are not escaped a second time. Both quote characters are covered, which lets the
// result stand inside an attribute value.
QString HtmlText::Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// Strict mode refuses malformed input instead of repairing it. QUrl stores the scheme in lower
// case, so HTTPS in capitals passes too, while an address without a host fails.
bool HtmlText::IsHttpsLink(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

// Returns only the opening tag, in both looks, so the caller must add the closing one as
// MessagePage does.
QString HtmlText::LinkFontTag(bool lightLook)
{
    return lightLook ? QStringLiteral("<font>") : QStringLiteral("<font color=\"#0066ff\">");
}

// Only sender is escaped here. The subject and the message go in as they are, so the caller has to
// pass finished HTML.
QString HtmlText::MessagePage(bool lightLook, const QString& sender, const QString& subjectHtml,
                              const QString& messageHtml)
{
    // One multi-argument substitution each, so a "%2" inside a text is never substituted again.
    const QString body =
        QStringLiteral("<p style=\"font-size:16px\">From: <a href=\"mailto:%1\">%2%1</font></a></p>")
            .arg(Escape(sender), LinkFontTag(lightLook)) +
        QStringLiteral("<p style=\"font-size:16px\">Subject: %1</p><hr>").arg(subjectHtml) +
        QStringLiteral("<p style=\"font-size:12px\">%1</p>").arg(messageHtml);
    return QStringLiteral("<div style=\"%1\">%2</div>")
        .arg(lightLook ? QString() : QStringLiteral("color:#ffffff"), body);
}

// Tags go first and references are decoded afterwards, so an escaped "<b>" in the source survives
// as visible text. References are decoded in a single pass: "&amp;lt;" becomes "&lt;" and not "<".
QString HtmlText::ToPlainText(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // The digit limits still admit the highest code point, 1114111 or 10FFFF, and keep the number
    // far below the range of uint.
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
    static const QMap<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    // A space takes the place of each tag so that words do not join: "a<br>b" becomes "a b". The
    // surplus spaces are removed by simplified at the end.
    const QString text = QString(html).replace(tag, QStringLiteral(" "));
    QString out;
    // Marks the end of the last reference copied. For "a&amp;b" the loop adds "a" and "&" and sets
    // last to 6, and the tail after the loop adds "b".
    int last = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        // Starts as the reference itself, so an unknown name or a refused number stays in the text
        // as written.
        QString decoded = m.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex =
                name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values above the Unicode range are no characters. "&#x41;"
            // gives 65 and so "A", while "&#xD800;" is left alone.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                decoded = QString::fromUcs4(&code, 1);
            }
        } else if (named.contains(name)) {
            decoded = named.value(name);
        }
        out += decoded;
        last = m.capturedEnd();
    }
    out += text.midRef(last);
    return out.simplified();
}

// For a page with "<h1>Error 404</h1><p>Not found</p>" the result is "Error 404 - Not found".
QString HtmlText::ErrorMessage(const QByteArray& html)
{
    const QString page = QString::fromUtf8(html);
    // Returns what lies between the first opening match and the first closing match after it, or
    // an empty string if either is missing.
    auto between = [](const QString& text, const QRegularExpression& open, const QRegularExpression& close) {
        const QRegularExpressionMatch start = open.match(text);
        if (!start.hasMatch()) {
            return QString();
        }
        const QRegularExpressionMatch end = close.match(text, start.capturedEnd());
        return end.hasMatch() ? text.mid(start.capturedEnd(), end.capturedStart() - start.capturedEnd())
                              : QString();
    };
    static const QRegularExpression bodyOpen(QStringLiteral("<body[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bodyClose(QStringLiteral("</body>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headingOpen(QStringLiteral("<h[1-6][^>]*>"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headingClose(QStringLiteral("</h[1-6]>"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // The tag name must be followed by white space or the bracket, so "<pre>" is not taken for a
    // paragraph.
    static const QRegularExpression paragraphOpen(QStringLiteral("<p(?:\\s[^>]*)?>"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphClose(QStringLiteral("</p>"),
                                                   QRegularExpression::CaseInsensitiveOption);

    QString body = between(page, bodyOpen, bodyClose);
    // A fragment without a body element, or with an empty one, is searched as a whole.
    if (body.isEmpty()) {
        body = page;
    }
    const QString heading = ToPlainText(between(body, headingOpen, headingClose));
    const QString paragraph = ToPlainText(between(body, paragraphOpen, paragraphClose));
    if (!heading.isEmpty() && !paragraph.isEmpty()) {
        return QStringLiteral("%1 - %2").arg(heading, paragraph);
    }
    // With one part missing the other stands alone without the dash; with both missing the result
    // is empty.
    return heading.isEmpty() ? paragraph : heading;
}

} // namespace kvo
