#include "scenario_plugin/Core/ScenarioWorkFolder.h"

#include "scenario_plugin/Core/LogSources.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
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

} // namespace kvo
