/*
 * Turns an e-mail record into an HTML page and converts it to and from JSON text. Reading runs
 * from FromJson through the parser to FromDict, which overwrites the whole record. ToHtml reads
 * the application setting for the light look on each call, so a changed setting shows on the next
 * rendering.
 */
#include "service_plugin/Common/EmailInfo.h"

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

// Expects text that is already escaped. Escaping afterwards would turn the inserted tags into
// visible text.
QString withBreaks(const QString& html)
{
    // QString::replace edits in place, so it needs a copy of the const argument.
    QString out = html;
    return out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

EmailInfo::EmailInfo() = default;
EmailInfo::EmailInfo(const EmailInfo& other) = default;
EmailInfo& EmailInfo::operator=(const EmailInfo& other) = default;
EmailInfo::~EmailInfo() = default;

QString EmailInfo::ToHtml() const
{
    return HtmlText::MessagePage(ApplicationSettings::Bool(kstr_SETTING_LIGHT_LOOK, false), m_sender,
                                 withBreaks(HtmlText::Escape(m_subject)),
                                 withBreaks(HtmlText::Escape(m_message)));
}

void EmailInfo::FromDict(const QMap<QString, QVariant>& dict)
{
    // A missing key gives an empty string, so an old value is cleared rather than kept.
    m_sender = dict.value(QStringLiteral("sender")).toString();
    m_recipient = dict.value(QStringLiteral("recipient")).toString();
    m_subject = dict.value(QStringLiteral("subject")).toString();
    m_message = dict.value(QStringLiteral("message")).toString();
    m_attachmentName = dict.value(QStringLiteral("attachmentName")).toString();
    m_attachmentContent = dict.value(QStringLiteral("attachmentContent")).toString();
}

void EmailInfo::FromJson(const QString& text)
{
    bool ok = true;
    const QVariant result = JsonReader::Parse(text, ok);
    if (!ok) {
        throw ServiceException(
            logsrc::EmailInfo, __LINE__, SEC_JSON_PARSE,
            QCoreApplication::translate("kvo::EmailInfo", "Failed to parse email information.")
                .toStdWString());
    }
    // Text that parses but is no JSON object gives an empty map here, which clears all six fields
    // without an exception.
    FromDict(result.toMap());
}

QString EmailInfo::ToJson() const
{
    // Braces and commas are added by hand, so a new member needs its own separator.
    return QLatin1Char('{') + JsonText::TextMember(QStringLiteral("Sender"), m_sender) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("Recipient"), m_recipient) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("Subject"), m_subject) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("Message"), m_message) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("AttachmentName"), m_attachmentName) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("AttachmentContent"), m_attachmentContent) + QLatin1Char('}');
}

} // namespace kvo
