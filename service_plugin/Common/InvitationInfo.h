#pragma once
// An invitation to a group as the service describes it: sender, recipient, subject, a message
// template with markers ("<AccountName>", "<FernwaveInviteLink>", "<LineBreak>" ...) and the
// values for the markers. Shown as a small HTML page through ToHtml.

#include "service_plugin/ServicePluginExport.h"

#include <QMap>
#include <QString>
#include <QVariant>

namespace kvo {

class YMR_SERVICE_EXPORT InvitationInfo
{
public:
    InvitationInfo(const QString& sender = QString(), const QString& recipient = QString(),
                   const QString& subject = QString(), const QString& templateMessage = QString(),
                   const QMap<QString, QString>& replacementMap = {});
    InvitationInfo(const InvitationInfo& other);
    InvitationInfo& operator=(const InvitationInfo& other);
    ~InvitationInfo();

    const QString& GetSender() const { return m_sender; }
    const QString& GetRecipient() const { return m_recipient; }
    const QString& GetSubject() const { return m_subject; }
    const QString& GetTemplateMessage() const { return m_templateMessage; }
    const QMap<QString, QString>& GetReplacementMap() const { return m_replacementMap; }
    void SetReplacementMap(const QMap<QString, QString>& value) { m_replacementMap = value; }

    // The page for a web view, in the host's light or dark look. Every inserted text is escaped;
    // markers of subject and template are replaced by their values in one pass (a value is never
    // scanned for markers again); link markers become links only for https addresses; a marker
    // the map does not hold stays as visible text, except "<PersonalMessage>", which goes away.
    QString ToHtml() const;

    // Reads "Sender", "Recipient", "Subject", "TemplateMessage" and "ReplacementMap"; never fails.
    void FromDict(const QMap<QString, QVariant>& dict);
    // Throws ServiceException 0x701 on unparsable text, leaving the record unchanged.
    void FromJson(const QString& text);
    // {"Sender": "..","Recipient": "..","Subject": "..","TemplateMessage": "..",
    //  "ReplacementMap": {"<k>": "v",..}} on one line, the map in key order.
    QString ToJson() const;

private:
    QString RenderMarkers(const QString& text, const QString& fontTag) const;

    QString m_sender;
    QString m_recipient;
    QString m_subject;
    QString m_templateMessage;
    QMap<QString, QString> m_replacementMap;
};

} // namespace kvo
