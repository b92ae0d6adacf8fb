/*
 * Renders an invitation template as an HTML page and converts the record to and from JSON. The
 * template stays as written in the record; markers are filled in only when ToHtml runs, through
 * RenderMarkers for subject and message alike. Plain text and replacement values are escaped on
 * the way, so only the tags built here act as markup.
 */
#include "service_plugin/Common/InvitationInfo.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/HtmlText.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/JsonText.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/ApplicationSettings.h"

#include <QCoreApplication>

namespace kvo {

namespace {

enum class MarkerKind
{
    WebLink,
    MailLink,
    Value
};

struct Marker
{
    const char* name;
    MarkerKind kind;
    const char* label; // link text of web links
};

// Names include the angle brackets and must equal the keys of the replacement map exactly, case
// included.
const Marker s_markers[] = {
    {"<ServicePluginLink>", MarkerKind::WebLink, "Zenolith Velmora Add-in Installer"},
    {"<FernwaveInviteLink>", MarkerKind::WebLink, "Fernwave Invitation"},
    {"<FernwaveLink>", MarkerKind::WebLink, "Quorvane Fernwave"},
    {"<YMROnlineHelpEmail>", MarkerKind::MailLink, nullptr},
    {"<YMROnlineEscalationEmail>", MarkerKind::MailLink, nullptr},
    {"<AccountName>", MarkerKind::Value, nullptr},
    {"<ContractId>", MarkerKind::Value, nullptr},
};

// These two stand outside the table because they are replaced even without an entry in the map.
const QString kLineBreak = QStringLiteral("<LineBreak>");
const QString kPersonalMessage = QStringLiteral("<PersonalMessage>");

QString renderMarker(const Marker& marker, const QString& value, const QString& fontTag)
{
    const QString escaped = HtmlText::Escape(value);
    switch (marker.kind) {
    case MarkerKind::WebLink:
        // Any other link loses its anchor and shows just the label. The test takes the raw value,
        // as escaping may change it.
        if (!HtmlText::IsHttpsLink(value)) {
            return fontTag + QLatin1String(marker.label) + QLatin1String("</font>");
        }
        // One arg call with all values fills the places in a single pass. Chained calls would also
        // replace a "%2" inside the link itself, as in "%2F".
        return QStringLiteral("<a href=\"%1\">%2%3</font></a>")
            .arg(escaped, fontTag, QLatin1String(marker.label));
    case MarkerKind::MailLink:
        return QStringLiteral("<a href=\"mailto:%1\">%2%1</font></a>").arg(escaped, fontTag);
    case MarkerKind::Value:
        break;
    }
    // Plain values arrive here from the switch.
    return escaped;
}

} // namespace

InvitationInfo::InvitationInfo(const QString& sender, const QString& recipient, const QString& subject,
                               const QString& templateMessage, const QMap<QString, QString>& replacementMap)
    : m_sender(sender), m_recipient(recipient), m_subject(subject), m_templateMessage(templateMessage),
      m_replacementMap(replacementMap)
{
}

InvitationInfo::InvitationInfo(const InvitationInfo& other) = default;
InvitationInfo& InvitationInfo::operator=(const InvitationInfo& other) = default;
InvitationInfo::~InvitationInfo() = default;

// Scans from left to right, copying escaped text up to each "<" and then testing the piece up to
// the next ">". For "a<<LineBreak>" the first piece is "<<LineBreak>", which matches nothing, so
// "&lt;" is written and the scan moves on by one character. The next piece matches, giving
// "a&lt;<br>".
QString InvitationInfo::RenderMarkers(const QString& text, const QString& fontTag) const
{
    QString out;
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0) {
            out += HtmlText::Escape(text.mid(pos));
            break;
        }
        out += HtmlText::Escape(text.mid(pos, open - pos));
        const int close = text.indexOf(QLatin1Char('>'), open);
        // Without a closing bracket the candidate is empty and the "<" is kept as text.
        const QString candidate = close < 0 ? QString() : text.mid(open, close - open + 1);
        QString rendered;
        bool replaced = false;
        if (candidate == kLineBreak) {
            rendered = QStringLiteral("<br>");
            replaced = true;
        } else if (candidate == kPersonalMessage) {
            // With no entry the marker simply vanishes, unlike the table markers below.
            rendered = HtmlText::Escape(m_replacementMap.value(kPersonalMessage));
            replaced = true;
        } else if (!candidate.isEmpty()) {
            for (const Marker& marker : s_markers) {
                const auto found = m_replacementMap.constFind(QLatin1String(marker.name));
                // A known marker without a map entry stays visible as text.
                if (candidate == QLatin1String(marker.name) && found != m_replacementMap.constEnd()) {
                    rendered = renderMarker(marker, found.value(), fontTag);
                    replaced = true;
                    break;
                }
            }
        }
        if (replaced) {
            out += rendered;
            // Scanning resumes after the marker in the source, so marker names inside a
            // replacement value are never expanded.
            pos = close + 1;
        } else {
            out += QLatin1String("&lt;");
            pos = open + 1;
        }
    }
    return out;
}

QString InvitationInfo::ToHtml() const
{
    const bool lightLook = ApplicationSettings::Bool(kstr_SETTING_LIGHT_LOOK, false);
    // The font tag and the page must share one look, so the setting is read once.
    const QString fontTag = HtmlText::LinkFontTag(lightLook);
    return HtmlText::MessagePage(lightLook, m_sender, RenderMarkers(m_subject, fontTag),
                                 RenderMarkers(m_templateMessage, fontTag));
}

void InvitationInfo::FromDict(const QMap<QString, QVariant>& dict)
{
    m_sender = dict.value(QStringLiteral("Sender")).toString();
    m_recipient = dict.value(QStringLiteral("Recipient")).toString();
    m_subject = dict.value(QStringLiteral("Subject")).toString();
    m_templateMessage = dict.value(QStringLiteral("TemplateMessage")).toString();
    // Without this, replacements from an earlier load would survive next to the new ones.
    m_replacementMap.clear();
    const QVariantMap map = dict.value(QStringLiteral("ReplacementMap")).toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        m_replacementMap.insert(it.key(), it.value().toString());
    }
}

void InvitationInfo::FromJson(const QString& text)
{
    bool ok = true;
    const QVariant result = JsonReader::Parse(text, ok);
    if (!ok) {
        throw ServiceException(
            logsrc::InvitationInfo, __LINE__, SEC_JSON_PARSE,
            QCoreApplication::translate("kvo::InvitationInfo", "Failed to parse email information.")
                .toStdWString());
    }
    // A parsed value that is no object empties the record, including the map.
    FromDict(result.toMap());
}

QString InvitationInfo::ToJson() const
{
    // The map is already JSON text, so it goes in as a raw member; as a text member it would be
    // read back as a string, not a map.
    return QLatin1Char('{') + JsonText::TextMember(QStringLiteral("Sender"), m_sender) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("Recipient"), m_recipient) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("Subject"), m_subject) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("TemplateMessage"), m_templateMessage) + QLatin1Char(',') +
           JsonText::RawMember(QStringLiteral("ReplacementMap"), JsonUtil::ToJsonText(m_replacementMap)) +
           QLatin1Char('}');
}

} // namespace kvo
