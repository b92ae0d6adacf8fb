/*
 * Writes the suite's results as text to the console, a log file and a CSV file. UnitTestLog
 * settles both file names at construction and opens each file at its first write; Write masks and
 * escapes a text once and hands it to the chosen targets. UnitTestLogEntry uses that log through
 * its test: the constructor writes the first three fields of a CSV row, and the destructor records
 * the status and adds the remaining fields with the line end. Entries on one log must therefore
 * not overlap.
 */
#include "service_plugin/UnitTesting/UnitTestLog.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/Utils/SecretMask.h"

#include "YMR_Framework/KvoApplication.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace kvo {

namespace {

QString hostLogFolder()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetLogFolder() : QDir::homePath() + QStringLiteral("/Documents/Logs");
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(Qt::TextDate);
}

} // namespace

UnitTestLog::UnitTestLog(const QString& folder)
{
    const QString where = folder.isEmpty() ? hostLogFolder() : folder;
    // The two counters are searched separately, so the CSV file may get _002 while the log file
    // gets _000. The prefixes begin with "/", which is why the folder is given without one.
    m_csvName = GetFreeFileName(where, kstr_UT_CSV_FILE_PREFIX, kstr_UT_CSV_FILE_EXTENSION);
    m_logName = GetFreeFileName(where, kstr_UT_LOG_FILE_PREFIX, kstr_UT_LOG_FILE_EXTENSION);
    m_csvFile.setFileName(m_csvName);
    m_logFile.setFileName(m_logName);
    m_csvStream.setDevice(&m_csvFile);
    m_logStream.setDevice(&m_logFile);
    m_csvStream.setCodec("UTF-8");
    m_logStream.setCodec("UTF-8");
}

UnitTestLog::~UnitTestLog()
{
    // Streams before their files.
    m_csvStream.setDevice(nullptr);
    m_logStream.setDevice(nullptr);
}

QString UnitTestLog::GetFreeFileName(const QString& folder, const QString& prefix, const QString& suffix)
{
    for (int n = 0;; ++n) {
        // The counter is padded to three digits but not cut: 7 gives "_007" and 1000 gives
        // "_1000".
        const QString name = folder + prefix + QDate::currentDate().toString(Qt::ISODate) +
                             QStringLiteral("_%1").arg(n, 3, 10, QLatin1Char('0')) + suffix;
        if (!QFileInfo::exists(name)) {
            return name;
        }
    }
}

bool UnitTestLog::open(QFile& file)
{
    // Opening truncates, so a file already open must be left alone or its earlier texts would be
    // lost.
    if (file.isOpen()) {
        return true;
    }
    // QFile::open does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void UnitTestLog::Write(const QString& text, int targets)
{
    // Masking sees the text as it was given; escaping then works on the masked result.
    const QString out = ServiceUtil::ReplaceUnicodeCharacters(SecretMask::Text(text));
    if ((targets & Console) && m_console) {
        const QByteArray bytes = (QLatin1Char('\n') + out + QLatin1Char('\n')).toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    }
    if ((targets & LogFile) && open(m_logFile)) {
        m_logStream << '\n' << out << '\n';
        m_logStream.flush();
    }
    if (targets & CsvFile) {
        // The file must be open before the header is written: WriteCsvHeader calls Write again,
        // and that inner call skips this block only because the file is open by then. Otherwise
        // the two would call each other without end.
        if (!m_csvFile.isOpen()) {
            if (!open(m_csvFile)) {
                return;
            }
            WriteCsvHeader();
        }
        m_csvStream << out;
        m_csvStream.flush();
    }
}

void UnitTestLog::WriteCsvHeader()
{
    const KvoApplication* app = KvoApplication::Instance();
    Write(QStringLiteral("\"Test Set\",\"Set Id\",\"Test Id\",\"Status\",\"Start Time\",\"End Time\","
                         "\"Description\",Build:%1,\n")
              .arg(app ? app->GetBuildNumber() : 0),
          CsvFile);
}

UnitTestLogEntry::UnitTestLogEntry(ServiceUnitTest* test, const QString& caseId)
    : m_test(test), m_caseId(caseId),
      m_description(ServiceTestSuite::GetCaseDescription(test->GetSetId(), caseId)), m_startTime(nowText())
{
    // The row stays without a line end until the destructor completes it. A test without a log
    // still gets its status counted, only no texts.
    if (UnitTestLog* log = m_test->GetLog()) {
        log->Write(CsvField(m_test->GetName()) + QLatin1Char(',') + CsvField(m_test->GetSetId()) +
                       QLatin1Char(',') + CsvField(m_caseId) + QLatin1Char(','),
                   UnitTestLog::CsvFile);
    }
}

UnitTestLogEntry::~UnitTestLogEntry()
{
    try {
        // Counting comes before formatting and writing, so a failure in those steps cannot lose
        // the result.
        m_test->RecordResult(m_status, m_caseId);
        QString rest;
        QString completed = QStringLiteral("COMPLETED: ");
        FormatResult(rest, completed);
        if (UnitTestLog* log = m_test->GetLog()) {
            log->Write(completed, UnitTestLog::Console | UnitTestLog::LogFile);
            log->Write(rest, UnitTestLog::CsvFile);
        }
    } catch (...) {
        // A destructor that runs while a case's exception unwinds must not throw again.
    }
}

void UnitTestLogEntry::FormatResult(QString& statusText, QString& completed) const
{
    // The bare status name is needed first for the completed text; only afterwards is statusText
    // overwritten with the quoted fields. With status Success and note "x", completed ends in
    // "SUCCESS (x)" and the last field in " (x)". The end time is the moment of this call.
    statusText = StatusName(m_status);
    completed += statusText;
    const QString note = m_note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_note);
    completed += note;
    statusText = CsvField(statusText) + QLatin1Char(',') + CsvField(m_startTime) + QLatin1Char(',') +
                 CsvField(nowText()) + QLatin1Char(',') + CsvField(m_description + note) +
                 QStringLiteral(",\n");
}

QString UnitTestLogEntry::StatusName(int status)
{
    switch (status) {
    case Success:
        return QCoreApplication::translate("QObject", "SUCCESS");
    case Failure:
        return QCoreApplication::translate("QObject", "FAILURE");
    case Unimplemented:
        return QCoreApplication::translate("QObject", "UNIMPLEMENTED");
    case Disabled:
        return QCoreApplication::translate("QObject", "DISABLED");
    default:
        return QString();
    }
}

QString UnitTestLogEntry::CsvField(const QString& text)
{
    QString doubled = text;
    // The text say "hi" becomes "say ""hi""". Commas and line breaks need no change because the
    // outer quotes enclose them.
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

} // namespace kvo
