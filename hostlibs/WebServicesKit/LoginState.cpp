/*
 * Stores sign-in records in an XML file that several programs share. Read, and Find on top of it,
 * load the file under the semaphore and parse it afterwards. Put and Remove pass a change function
 * to update, which holds the semaphore while it reads, changes and rewrites the whole file, so
 * that programs taking the same semaphore do not overwrite each other's changes. parse and format
 * are counterparts: a field must be in both to survive a rewrite.
 */
#include "WebServicesKit/LoginState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSystemSemaphore>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>

namespace Quorvane::WebServices {

const char* const LoginStateFile::SemaphoreName = "WebServicesKitLoginStateSemaphore";

namespace {

// Holds the named semaphore for a scope, one thread of the program at a time. One semaphore
// object serves the whole program: the object that made the system semaphore removes it when it
// goes, so short-lived objects would pull it away from under each other. A semaphore that cannot
// be taken (another user's of the same name) leaves the file unguarded: writes are whole-file
// renames, so readers still never see half a file.
class SemaphoreLock
{
public:
    // The mutex is taken first because m_lock is declared before m_held. On the way out the
    // destructor body releases the semaphore before m_lock unlocks the mutex. Not recursive: a
    // thread that builds a second lock while holding one waits forever.
    SemaphoreLock() : m_lock(&mutex()), m_held(semaphore().acquire()) {}
    ~SemaphoreLock()
    {
        if (m_held) {
            semaphore().release();
        }
    }

private:
    static QMutex& mutex()
    {
        static QMutex instance;
        return instance;
    }
    static QSystemSemaphore& semaphore()
    {
        // The count of 1 takes effect only when this creates the semaphore; with Open, an existing
        // one keeps its count.
        static QSystemSemaphore instance(QString::fromLatin1(LoginStateFile::SemaphoreName), 1,
                                         QSystemSemaphore::Open);
        return instance;
    }

    QMutexLocker m_lock;
    bool m_held;
};

// Reads the records in one forward pass. Malformed XML inside the root gives an empty list, even
// when complete records came before the error.
QList<LoginRecord> parse(const QByteArray& text)
{
    QList<LoginRecord> records;
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("LoginState")) {
        return {};
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Product")) {
            xml.skipCurrentElement();
            continue;
        }
        LoginRecord record;
        record.productKey = xml.attributes().value(QLatin1String("ProductKey")).toString();
        record.host = xml.attributes().value(QLatin1String("Host")).toString();
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            // Reads up to the element's end tag, so the loop goes on with the next sibling. An
            // unknown element is read and dropped, and of a repeated one the last value counts.
            const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (name == QLatin1String("AccessToken")) {
                record.accessToken = value;
            } else if (name == QLatin1String("AccessTokenSecret")) {
                record.accessTokenSecret = value;
            } else if (name == QLatin1String("UserId")) {
                record.userId = value;
            } else if (name == QLatin1String("LoginUserName")) {
                record.loginUserName = value;
            } else if (name == QLatin1String("UserEmail")) {
                record.userEmail = value;
            } else if (name == QLatin1String("FirstName")) {
                record.firstName = value;
            } else if (name == QLatin1String("LastName")) {
                record.lastName = value;
            } else if (name == QLatin1String("ExpiresAt")) {
                record.expiresAt = QDateTime::fromString(value, Qt::ISODate);
            }
        }
        records.append(record);
    }
    // Only the root element is read: what follows it is no concern of ours.
    return xml.hasError() ? QList<LoginRecord>() : records;
}

QByteArray format(const QList<LoginRecord>& records)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("LoginState"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    for (const LoginRecord& r : records) {
        xml.writeStartElement(QStringLiteral("Product"));
        xml.writeAttribute(QStringLiteral("ProductKey"), r.productKey);
        xml.writeAttribute(QStringLiteral("Host"), r.host);
        xml.writeTextElement(QStringLiteral("AccessToken"), r.accessToken);
        xml.writeTextElement(QStringLiteral("AccessTokenSecret"), r.accessTokenSecret);
        xml.writeTextElement(QStringLiteral("UserId"), r.userId);
        xml.writeTextElement(QStringLiteral("LoginUserName"), r.loginUserName);
        xml.writeTextElement(QStringLiteral("UserEmail"), r.userEmail);
        xml.writeTextElement(QStringLiteral("FirstName"), r.firstName);
        xml.writeTextElement(QStringLiteral("LastName"), r.lastName);
        // Written in UTC whatever zone the value has: 12:00 at +02:00 becomes 10:00 with a "Z". An
        // invalid date becomes an empty element, which parse turns back into an invalid date.
        xml.writeTextElement(QStringLiteral("ExpiresAt"),
                             r.expiresAt.isValid() ? r.expiresAt.toUTC().toString(Qt::ISODate) : QString());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be opened looks like an empty one, from which parse gets no
    // records.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameProduct(const LoginRecord& r, const QString& productKey, const QString& host)
{
    return r.productKey == productKey && r.host == host;
}

// Reads, changes and writes the records under the semaphore.
bool update(const QString& path, const std::function<void(QList<LoginRecord>&)>& change, QString* error)
{
    // change runs with the lock held, so it must not call Read, Find, Put or Remove, which would
    // wait on the same mutex.
    SemaphoreLock lock;
    QList<LoginRecord> records = parse(readAll(path));
    change(records);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The text goes to a temporary file whose mode is narrowed before writing, and only commit
    // renames it over the old one. When a step before that fails, the old file stays as it was.
    QSaveFile file(path);
    const QByteArray text = format(records);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text) != text.size() || !file.commit()) {
        if (error) {
            *error = QStringLiteral("The login state %1 cannot be written: %2").arg(path, file.errorString());
        }
        return false;
    }
    return true;
}

} // namespace

LoginStateFile::LoginStateFile(QString path) : m_path(std::move(path)) {}

QList<LoginRecord> LoginStateFile::Read() const
{
    QByteArray text;
    {
        // The inner scope lets go of the semaphore before parsing, so others wait only for the
        // file to be read.
        SemaphoreLock lock;
        text = readAll(m_path);
    }
    return parse(text);
}

bool LoginStateFile::Find(const QString& productKey, const QString& host, LoginRecord& record) const
{
    for (const LoginRecord& r : Read()) {
        if (sameProduct(r, productKey, host)) {
            record = r;
            return true;
        }
    }
    return false;
}

bool LoginStateFile::Put(const LoginRecord& record, QString* error)
{
    return update(
        m_path,
        [&record](QList<LoginRecord>& records) {
            // Replaces the first match, the same one that Find returns.
            for (LoginRecord& r : records) {
                if (sameProduct(r, record.productKey, record.host)) {
                    r = record;
                    return;
                }
            }
            records.append(record);
        },
        error);
}

bool LoginStateFile::Remove(const QString& productKey, const QString& host, QString* error)
{
    // Without this, removing from a missing file would create one with no records.
    if (!QFile::exists(m_path)) {
        return true;
    }
    return update(
        m_path,
        [&](QList<LoginRecord>& records) {
            // Drops every match, not just the first: remove_if moves the kept records forward and
            // erase cuts off the rest.
            records.erase(
                std::remove_if(records.begin(), records.end(),
                               [&](const LoginRecord& r) { return sameProduct(r, productKey, host); }),
                records.end());
        },
        error);
}

} // namespace Quorvane::WebServices
