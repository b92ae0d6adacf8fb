#pragma once
// Safe pieces of the small HTML pages that invitations and e-mails show in a web view: texts
// from outside are escaped (quotes included, so they cannot leave an attribute), and only https
// links are put into an href of our choosing (mailto links are built with a fixed scheme).

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT HtmlText
{
public:
    // & < > " ' as character references.
    static QString Escape(const QString& text);
    // A valid absolute URL with the scheme https and a host.
    static bool IsHttpsLink(const QString& url);

    // The font tag that opens every link text: blue in the dark look, plain in the light one.
    static QString LinkFontTag(bool lightLook);
    // The page of an invitation or e-mail: a "From" paragraph with a mailto link to the sender
    // (escaped here), a "Subject" paragraph and a rule, and the message paragraph, in a division
    // with white text in the dark look. Subject and message are HTML already.
    static QString MessagePage(bool lightLook, const QString& sender, const QString& subjectHtml,
                               const QString& messageHtml);

    // The text of an HTML error page as a service sends it: "<heading> - <paragraph>" from the
    // first <h1>..<h6> and the first <p> inside <body> (the whole page when it has no body),
    // each reduced to plain text (tags dropped, character references decoded, blanks folded).
    // Only the heading or only the paragraph when the other is missing; "" when neither is there.
    static QString ErrorMessage(const QByteArray& html);
    // Tags dropped, character references decoded, runs of white space folded to one blank.
    static QString ToPlainText(const QString& html);

private:
    HtmlText() = delete;
};

} // namespace kvo
