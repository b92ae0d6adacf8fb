#pragma once
// Downloads one file of a published scenario: GET "/api/account/" followed by the resource path
// that the service gave ("<account id>/group/<group id>/scenario/<scenario's relative path>"),
// and writes the body below the local folder at the scenario's relative path (the part after the
// fourth "/"), making the folders it needs.
//
// The path is the service's, so it may not choose where the file goes: a relative path that is
// empty, holds an empty, "." or ".." segment or a backslash, or whose folder resolves outside the
// local folder (through links too) is refused and nothing is written. Such a refusal, and a file
// that cannot be written, fail the call (Execute false, the message saying why).

#include "service_plugin/Operations/Http/Scenario/ScenarioOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpGetScenarioResource : public ScenarioOperation
{
    Q_OBJECT
public:
    explicit OpGetScenarioResource(const QString& localFolder);
    ~OpGetScenarioResource() override;

    using ScenarioOperation::Initialize;
    // The group is checked (0x1003) though the path is replaced by the resource path.
    void Initialize(const AccessInfo& access, bool wait, const QString& resourcePath);
    // Where the last download was written; empty before one.
    const QString& GetWrittenFile() const { return m_writtenFile; }

protected:
    // Reads the reply itself: HTTP status and network error, then the file.
    void ParseReplyData(QNetworkReply* reply) override;
    QString BrokenReplyMessage(const QString& reason) const override;
    // Written to disk as it arrives, at most 4 GiB.
    qint64 ReplyLimit() const override { return 4LL * 1024 * 1024 * 1024; }
    QString ReplyFilePath(QNetworkReply* reply, QString& why) override;

private:
    static const QString CurrentVersion;
    QString m_resourcePath;
    QString m_localFolder;
    QString m_writtenFile;
    // Where the reply is being written.
    QString m_target;
};

} // namespace kvo
