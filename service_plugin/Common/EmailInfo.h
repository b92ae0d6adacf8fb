#pragma once
// An e-mail that the plug-in has the service send: sender, recipient, subject, message and one
// attachment. Shown as a small HTML page through ToHtml; the body that the e-mail operation
// posts is written by JsonUtil.

#include "service_plugin/ServicePluginExport.h"

#include <QMap>
#include <QString>
#include <QVariant>

namespace kvo {

class YMR_SERVICE_EXPORT EmailInfo
{
public:
    EmailInfo();
    EmailInfo(const EmailInfo& other);
    EmailInfo& operator=(const EmailInfo& other);
    ~EmailInfo();

    const QString& GetSender() const { return m_sender; }
    const QString& GetRecipient() const { return m_recipient; }
    const QString& GetSubject() const { return m_subject; }
    const QString& GetMessage() const { return m_message; }
    const QString& GetAttachmentName() const { return m_attachmentName; }
    const QString& GetAttachmentContent() const { return m_attachmentContent; }
    void SetSender(const QString& value) { m_sender = value; }
    void SetRecipient(const QString& value) { m_recipient = value; }
    void SetSubject(const QString& value) { m_subject = value; }
    void SetMessage(const QString& value) { m_message = value; }
    void SetAttachmentName(const QString& value) { m_attachmentName = value; }
    void SetAttachmentContent(const QString& value) { m_attachmentContent = value; }

    // The page for a web view: every text escaped, line feeds as "<br>".
    QString ToHtml() const;

    // Reads the lower-case keys "sender", "recipient", "subject", "message", "attachmentName",
    // "attachmentContent"; never fails.
    void FromDict(const QMap<QString, QVariant>& dict);
    // Throws ServiceException 0x701 on unparsable text, leaving the record unchanged.
    void FromJson(const QString& text);
    // {"Sender": "..","Recipient": "..","Subject": "..","Message": "..","AttachmentName": "..",
    //  "AttachmentContent": ".."} on one line.
    QString ToJson() const;

private:
    QString m_sender;
    QString m_recipient;
    QString m_subject;
    QString m_message;
    QString m_attachmentName;
    QString m_attachmentContent;
};

} // namespace kvo
