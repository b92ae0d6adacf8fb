/*
 * Downloads a scenario resource into a file below a local folder, under the same relative path it
 * has in the scenario. Initialize keeps the resource path, ReplyFilePath derives and checks the
 * local target from it, and ParseReplyData commits the file and records where it went. m_target
 * links the last two, so ReplyFilePath has to succeed before a reply is committed.
 */
#include "service_plugin/Operations/Http/Scenario/OpGetScenarioResource.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kvo {

namespace {

// The scenario's relative path: what follows the fourth "/" of the resource path.
QString relativePath(const QString& resourcePath)
{
    // Starting at -1 makes the first search begin at index 0. For "/a/b/c/d/e.txt" the fourth "/"
    // is at index 6, which leaves "d/e.txt"; with fewer than four the result is empty and
    // ReplyFilePath refuses it.
    int at = -1;
    for (int i = 0; i < 4; ++i) {
        at = resourcePath.indexOf(QLatin1Char('/'), at + 1);
        if (at < 0) {
            return QString();
        }
    }
    return resourcePath.mid(at + 1);
}

bool isPlainRelativePath(const QString& path)
{
    // A backslash separates folders on Windows, and a NUL would end the path early in C file
    // calls.
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QChar(0))) {
        return false;
    }
    // split keeps empty parts, so a leading, trailing or doubled "/" is refused here as well.
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

bool isInside(const QString& folder, const QString& root)
{
    // The added "/" keeps siblings apart: "/data/set2" is not inside "/data/set".
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}

} // namespace

const QString OpGetScenarioResource::CurrentVersion = QStringLiteral("2.0.0");

OpGetScenarioResource::OpGetScenarioResource(const QString& localFolder)
    : ScenarioOperation(QStringLiteral("getscenarioresource"), CurrentVersion, GET, kstr_MIME_FORM),
      m_localFolder(localFolder)
{
}

OpGetScenarioResource::~OpGetScenarioResource() = default;

void OpGetScenarioResource::Initialize(const AccessInfo& access, bool wait, const QString& resourcePath)
{
    ScenarioOperation::Initialize(access, wait);
    m_resourcePath = resourcePath;
    SetQueryString(resourcePath);
}

QString OpGetScenarioResource::ReplyFilePath(QNetworkReply*, QString& why)
{
    const QString relative = relativePath(m_resourcePath);
    const QString root = QFileInfo(m_localFolder).absoluteFilePath();
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
    const QString folder = QFileInfo(target).path();
    // Tested before mkpath, so a refused path creates no folder.
    if (!isPlainRelativePath(relative) || !isInside(folder, root)) {
        why = tr("The scenario resource \"%1\" would be written outside \"%2\".")
                  .arg(m_resourcePath, m_localFolder);
        return QString();
    }
    // Links inside the local folder must not lead out of it either.
    if (!QDir().mkpath(folder) ||
        !isInside(QFileInfo(folder).canonicalFilePath(), QFileInfo(root).canonicalFilePath())) {
        // mkpath has to run before the comparison, because canonicalFilePath gives an empty string
        // for a folder that does not exist.
        why = tr("Unable to create local directory \"%1\"").arg(folder);
        return QString();
    }
    m_target = target;
    return target;
}

QString OpGetScenarioResource::BrokenReplyMessage(const QString& reason) const
{
    return reason;
}

void OpGetScenarioResource::ParseReplyData(QNetworkReply* reply)
{
    // Cleared first, so a failed reply cannot leave the path of an earlier download behind.
    m_writtenFile.clear();
    if (!reply) {
        m_httpStatus = 500;
        SetNetworkError(QNetworkReply::UnknownNetworkError);
        throw ServiceException(logsrc::OpGetScenarioResource, __LINE__, SEC_NO_REPLY_DATA,
                               tr("No reply data returned.").toStdWString());
    }
    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    SetNetworkError(reply->error());
    // An answer that broke off after its OK fails in the base and writes no file.
    if (reply->error() != QNetworkReply::NoError) {
        // Returns without throwing: the error is left in the status, network error and message,
        // and m_writtenFile stays empty.
        m_errorMessage = reply->errorString();
        return;
    }
    QString why;
    if (!CommitReplyFile(reply, why)) {
        throw ServiceException(logsrc::OpGetScenarioResource, __LINE__, SEC_CREATE_FOLDER,
                               why.toStdWString());
    }
    const QString target = m_target;
    // Set only after the commit succeeded, so a path here means the file is in place.
    m_writtenFile = target;
}

} // namespace kvo
