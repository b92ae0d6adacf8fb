#include "service_plugin/Utils/HtmlText.h"

#include <QUrl>

namespace kvo {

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

bool HtmlText::IsHttpsLink(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

QString HtmlText::LinkFontTag(bool lightLook)
{
    return lightLook ? QStringLiteral("<font>") : QStringLiteral("<font color=\"#0066ff\">");
}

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

} // namespace kvo
