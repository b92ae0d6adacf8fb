#include "scenario_plugin/Core/ScenarioWorkFolder.h"

#include "scenario_plugin/Core/LogSources.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo {

namespace {

const QString kPrefix = QStringLiteral("scenario-");

bool processRuns(qint64 pid)
{
    // EPERM: it runs, under another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

QString temporaryRoot(const std::wstring& root)
{
    return QString::fromStdWString(root.empty() ? File::TempPath() : root);
}

} // namespace

int ScenarioWorkFolder::sweep(const std::wstring& root)
{
    static const QRegularExpression owned(QStringLiteral("^scenario-([0-9]+)-.{6}$"));
    const QDir folder(temporaryRoot(root));
    int removed = 0;
    // A link of a run folder's name is none of a run's: removing "its" contents would empty the
    // folder it points to.
    for (const QString& name :
         folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = owned.match(name);
        if (!match.hasMatch() || processRuns(match.captured(1).toLongLong())) {
            continue;
        }
        if (QDir(folder.filePath(name)).removeRecursively()) {
            ++removed;
            KVO_LOG_INFO(scenariolog::Scenario,
                         (QStringLiteral("Removed the temporary folder %1 of an ended run.").arg(name))
                             .toStdWString());
        }
    }
    return removed;
}

std::wstring ScenarioWorkFolder::create()
{
    sweep();
    QTemporaryDir folder(QDir(temporaryRoot(std::wstring()))
                             .filePath(kPrefix + QString::number(QCoreApplication::applicationPid()) +
                                       QStringLiteral("-XXXXXX")));
    if (!folder.isValid()) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Scenario Export: Failed to create temporary directory: " +
                                                 folder.errorString().toStdWString());
        return {};
    }
    folder.setAutoRemove(false);
    return folder.path().toStdWString() + L"/";
}

bool ScenarioTargetFolder::make(const std::wstring& folder)
{
    removeMade();
    const QString target = QDir::cleanPath(QDir(QString::fromStdWString(folder)).absolutePath());
    // The folders from the root down to the target.
    QStringList steps;
    for (QString path = target; !QDir(path).isRoot();) {
        steps.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path) {
            break;
        }
        path = parent;
    }
    for (int i = 0; i < steps.size(); ++i) {
        const QByteArray name = QFile::encodeName(steps[i]);
        const bool last = i + 1 == steps.size();
        struct stat info;
        if (!last && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        if (::mkdir(name.constData(), 0777) != 0) {
            const int error = errno;
            KVO_LOG_ERROR(scenariolog::Scenario,
                          L"Failed to create directory: '" + steps[i].toStdWString() + L"': " +
                              QString::fromLocal8Bit(::strerror(error)).toStdWString());
            removeMade();
            return false;
        }
        if (m_made.empty()) {
            m_made = steps[i].toStdWString();
        }
    }
    return !steps.isEmpty();
}

void ScenarioTargetFolder::removeMade()
{
    if (!m_made.empty()) {
        File::DeleteFolder(m_made, true);
        m_made.clear();
    }
}

} // namespace kvo
