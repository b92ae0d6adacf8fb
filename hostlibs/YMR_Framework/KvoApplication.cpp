/*
 * Holds the one application object that plug-ins reach through Instance() and passes document and
 * model work on to functions the host sets. A call whose opener, creator or deleter is unset
 * returns false. The active document is shared state: SetActiveDocument changes and announces it,
 * and CloseActiveDocument reads it before and after the closer runs.
 */
#include "YMR_Framework/KvoApplication.h"

#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/UiManager.h"

#include <QDir>
#include <QLocale>
#include <QScriptEngine>
#include <QSettings>

namespace kvo {

namespace {

KvoApplication* s_instance = nullptr;

} // namespace

KvoApplication::KvoApplication(QObject* parent) : QObject(parent), m_uiManager(std::make_unique<UiManager>())
{
    s_instance = this;
}

KvoApplication::~KvoApplication()
{
    // The constructor overwrites the pointer, so an older object that dies later must not clear a
    // newer one's entry.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

KvoApplication* KvoApplication::Instance()
{
    return s_instance;
}

QString KvoApplication::GetLocaleName() const
{
    return QLocale().name();
}

bool KvoApplication::CloseActiveDocument()
{
    KvoDocument* document = m_activeDocument;
    if (!document) {
        return true;
    }
    if (m_closer && !m_closer(document)) {
        return false;
    }
    // The closer may have destroyed the document, so the pointer is only compared here. If the
    // closer made another document active, that one stays.
    if (m_activeDocument == document) {
        m_activeDocument = nullptr;
    }
    return true;
}

bool KvoApplication::OpenModelFile(const QString& databasePath)
{
    return m_opener && m_opener(databasePath);
}

bool KvoApplication::NewCityModel(const QString& name, const QString& databasePath)
{
    return m_creator && m_creator(name, databasePath);
}

bool KvoApplication::DeleteCityModel(const QString& databasePath)
{
    return m_deleter && m_deleter(databasePath);
}

QString KvoApplication::GetDefaultModelFolder() const
{
    const QString fallback = QDir::homePath() + QStringLiteral("/Documents/Models");
    if (!m_settings) {
        return fallback;
    }
    return QDir::cleanPath(m_settings->value(QStringLiteral("DefaultModelFolder"), fallback).toString());
}

QString KvoApplication::GetLogFolder() const
{
    const QString fallback = QDir::homePath() + QStringLiteral("/Documents/Logs");
    if (!m_settings) {
        return fallback;
    }
    return QDir::cleanPath(m_settings->value(QStringLiteral("LogFolder"), fallback).toString());
}

int KvoApplication::GetBuildNumber() const
{
    // Without a dot the whole text is the last section: "3045" also gives 3045.
    return m_version.section(QLatin1Char('.'), -1).toInt();
}

void KvoApplication::SetScriptEngine(QScriptEngine* engine)
{
    m_engine = engine;
    if (engine) {
        emit ScriptEngineInitialized(engine);
    }
}

void KvoApplication::SetActiveDocument(KvoDocument* document)
{
    if (m_activeDocument == document) {
        return;
    }
    // Stored before the signal, so slots that call GetActiveDocument() already see the new
    // document.
    m_activeDocument = document;
    emit DocumentActivated(document);
}

} // namespace kvo
