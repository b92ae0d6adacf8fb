#include "YMR_Framework/KvoMainWindow.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/LogSources.h"
#include "YMR_Framework/RibbonTabLayout.h"
#include "YMR_Framework/UiManager.h"

#include "YMR_Core/Log.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace kvo {

namespace {

const char* const kTabIdProperty = "ribbonTabId";
const char* const kCommandsProperty = "ribbonCommands";

} // namespace

KvoMainWindow::KvoMainWindow(QWidget* parent) : QMainWindow(parent), m_ribbon(new QTabWidget(this))
{
    m_ribbon->setDocumentMode(true);
    setMenuWidget(m_ribbon);
    connect(m_ribbon, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0) {
            emit UpdateTab(m_ribbon->widget(index)->property(kTabIdProperty).toString());
        }
    });
}

KvoMainWindow::~KvoMainWindow() = default;

void KvoMainWindow::RegisterCommand(const std::wstring& id, QAction* action, QObject* owner)
{
    Q_UNUSED(owner);
    const QString key = QString::fromStdWString(id);
    if (key.isEmpty() || !action) {
        return;
    }
    m_commands.insert(key, action);
}

QAction* KvoMainWindow::FindCommand(const QString& id) const
{
    return m_commands.value(id).data();
}

int KvoMainWindow::tabIndex(const QString& id) const
{
    for (int i = 0; i < m_ribbon->count(); ++i) {
        if (m_ribbon->widget(i)->property(kTabIdProperty).toString() == id) {
            return i;
        }
    }
    return -1;
}

bool KvoMainWindow::InsertRibbonTab(const QString& layoutFile, const QString& nextTo)
{
    RibbonTabLayout layout;
    QString error;
    if (!RibbonTabLayout::Read(layoutFile, layout, &error)) {
        KVO_LOG_ERROR(logsrc::KvoMainWindow, error.toStdWString());
        return false;
    }
    auto* page = new QWidget;
    page->setProperty(kTabIdProperty, layout.id);
    auto* row = new QHBoxLayout(page);
    QStringList commands;
    for (const RibbonTabLayout::Group& group : layout.groups) {
        auto* box = new QGroupBox(group.header, page);
        auto* buttons = new QHBoxLayout(box);
        for (const QString& command : group.commands) {
            QAction* action = FindCommand(command);
            if (!action) {
                KVO_LOG_WARN(logsrc::KvoMainWindow,
                             QStringLiteral("The tab %1 names the command %2, which is not registered.")
                                 .arg(layout.id, command)
                                 .toStdWString());
                continue;
            }
            auto* button = new QToolButton(box);
            button->setDefaultAction(action);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            buttons->addWidget(button);
            commands << command;
        }
        row->addWidget(box);
    }
    row->addStretch();
    page->setProperty(kCommandsProperty, commands);

    RemoveRibbonTab(layout.id);
    const int after = tabIndex(nextTo);
    m_ribbon->insertTab(after < 0 ? m_ribbon->count() : after + 1, page,
                        layout.header.isEmpty() ? layout.id : layout.header);
    return true;
}

bool KvoMainWindow::AddRibbonButton(const QString& tabId, const QString& group, const QString& label,
                                    const QString& twoLineLabel, const QString& toolTip,
                                    const QString& keyTip, QAction* action, const QPixmap& icon,
                                    bool largeIcon)
{
    Q_UNUSED(largeIcon);
    if (!action) {
        return false;
    }
    int index = tabIndex(tabId);
    if (index < 0) {
        auto* page = new QWidget;
        page->setProperty(kTabIdProperty, tabId);
        auto* row = new QHBoxLayout(page);
        row->addStretch();
        index = m_ribbon->addTab(page, tabId);
    }
    QWidget* page = m_ribbon->widget(index);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    QGroupBox* box = nullptr;
    for (QGroupBox* candidate : page->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (candidate->objectName() == group || candidate->title() == group) {
            box = candidate;
        }
    }
    if (!box) {
        box = new QGroupBox(group, page);
        box->setObjectName(group);
        new QHBoxLayout(box);
        // Before the stretch that closes the row.
        row->insertWidget(std::max(0, row->count() - 1), box);
    }
    auto* button = new QToolButton(box);
    button->setDefaultAction(action);
    button->setText(twoLineLabel.isEmpty() ? label : twoLineLabel);
    button->setToolTip(toolTip);
    button->setIcon(icon.isNull() ? action->icon() : QIcon(icon));
    button->setProperty("keyTip", keyTip);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    box->layout()->addWidget(button);
    QStringList commands = page->property(kCommandsProperty).toStringList();
    commands << action->objectName();
    page->setProperty(kCommandsProperty, commands);
    return true;
}

void KvoMainWindow::RemoveRibbonTab(const QString& id)
{
    const int index = tabIndex(id);
    if (index >= 0) {
        QWidget* page = m_ribbon->widget(index);
        m_ribbon->removeTab(index);
        delete page;
    }
}

QStringList KvoMainWindow::RibbonTabIds() const
{
    QStringList ids;
    for (int i = 0; i < m_ribbon->count(); ++i) {
        ids << m_ribbon->widget(i)->property(kTabIdProperty).toString();
    }
    return ids;
}

QStringList KvoMainWindow::RibbonTabCommands(const QString& id) const
{
    const int index = tabIndex(id);
    return index < 0 ? QStringList() : m_ribbon->widget(index)->property(kCommandsProperty).toStringList();
}

QString KvoMainWindow::CurrentRibbonTab() const
{
    QWidget* page = m_ribbon->currentWidget();
    return page ? page->property(kTabIdProperty).toString() : QString();
}

void KvoMainWindow::SetCurrentRibbonTab(const QString& id)
{
    const int index = tabIndex(id);
    if (index >= 0) {
        m_ribbon->setCurrentIndex(index);
    }
}

void KvoMainWindow::RefreshCommands()
{
    if (KvoApplication* app = KvoApplication::Instance()) {
        app->GetUiManager()->UpdateAll();
    }
    const QString current = CurrentRibbonTab();
    if (!current.isEmpty()) {
        emit UpdateTab(current);
    }
}

} // namespace kvo
