#include "YMR_Framework/KvoApplication.h"

#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/UiManager.h"

#include <QLocale>
#include <QScriptEngine>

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

void KvoApplication::SetScriptEngine(QScriptEngine* engine)
{
    m_engine = engine;
    if (engine) {
        emit ScriptEngineInitialized(engine);
    }
}

} // namespace kvo
