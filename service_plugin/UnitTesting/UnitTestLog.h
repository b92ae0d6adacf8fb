#pragma once
// The result files of the built-in service test suite and the console: UnitTestLog writes one text
// to any of the three targets; UnitTestLogEntry is the record of one test case, a CSV row opened
// when the entry is made and completed (with the status and the end time) when it goes.
//
// Files: "<folder>/ServiceUnitTests-<yyyy-MM-dd>_<nnn>.csv" and "<folder>/ServiceTestLog-<date>_<nnn>.log",
// each with the first counter from 000 whose file does not exist when the log is made; both are
// created (folder too) at their first write and stay open, every write flushed. Texts go out with
// characters above 255 written as "\u" and their hex code, and with URL user info hidden. A file
// that cannot be opened is not reported: its texts are lost, the other targets still served.
// GUI thread; an entry's row is open from its construction to its destruction, so nothing else
// writes to the CSV file in between.

#include "service_plugin/ServicePluginExport.h"

#include <QFile>
#include <QString>
#include <QTextStream>

namespace kvo {

class ServiceUnitTest;

class YMR_SERVICE_EXPORT UnitTestLog
{
public:
    enum LogTarget
    {
        Console = 1,
        LogFile = 2,
        CsvFile = 4
    };

    // folder: where both files go; empty: the host's log folder. Opens nothing yet.
    explicit UnitTestLog(const QString& folder = QString());
    ~UnitTestLog();
    UnitTestLog(const UnitTestLog&) = delete;
    UnitTestLog& operator=(const UnitTestLog&) = delete;

    // Console and log file frame the text with line breaks; the CSV file takes it as it is
    // (header first, at the file's first write).
    void Write(const QString& text, int targets);
    void WriteCsvHeader();
    // Whether Write also prints to standard output (on by default).
    void SetConsoleEnabled(bool enabled) { m_console = enabled; }

    const QString& GetCsvFileName() const { return m_csvName; }
    const QString& GetLogFileName() const { return m_logName; }

    // folder + prefix + today's date + "_" + counter of at least three digits + suffix, for the
    // first counter from 0 whose file does not exist.
    static QString GetFreeFileName(const QString& folder, const QString& prefix, const QString& suffix);

private:
    static bool open(QFile& file);

    QString m_csvName;
    QString m_logName;
    QFile m_csvFile;
    QFile m_logFile;
    QTextStream m_csvStream;
    QTextStream m_logStream;
    bool m_console = true;
};

// One case's record. Made with status Failure: a case that throws before it says otherwise is a
// failure. The destructor counts the status on the test (ServiceUnitTest::RecordResult), writes
// "COMPLETED: <status>" (and " (<note>)" when the entry has a note) to console and log file and
// completes the CSV row, whose description then ends with " (<note>)"; it never throws.
class YMR_SERVICE_EXPORT UnitTestLogEntry
{
public:
    enum Status
    {
        Success = 0,
        Failure = 1,
        Unimplemented = 2,
        Disabled = 3
    };

    // test: not owned, must outlive the entry; its log receives the row.
    UnitTestLogEntry(ServiceUnitTest* test, const QString& caseId);
    virtual ~UnitTestLogEntry();
    UnitTestLogEntry(const UnitTestLogEntry&) = delete;
    UnitTestLogEntry& operator=(const UnitTestLogEntry&) = delete;

    void SetStatus(int status) { m_status = status; }
    int GetStatus() const { return m_status; }
    // Why the status is what it is when the status alone would mislead (a case that did not run,
    // a verdict that proves nothing).
    void SetNote(const QString& note) { m_note = note; }

    // statusText := the status name, appended to completed; then statusText := the rest of the
    // CSV row (status, start, end, description).
    void FormatResult(QString& statusText, QString& completed) const;

    // "SUCCESS", "FAILURE", "UNIMPLEMENTED", "DISABLED"; "" for another number.
    static QString StatusName(int status);
    // A double-quoted CSV field with its inner quotes doubled.
    static QString CsvField(const QString& text);

private:
    ServiceUnitTest* m_test;
    QString m_caseId;
    QString m_description;
    QString m_startTime;
    int m_status = Failure;
    QString m_note;
};

} // namespace kvo
