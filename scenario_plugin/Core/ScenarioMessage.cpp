/*
 * Shows the plug-in's messages as modal boxes, or writes them to the log when nobody is there to
 * answer. critical, warning, information and question each ask isInteractive first and take one of
 * the two routes; the logged line begins with the title, a colon and the text. resourcesLeftOut
 * builds its text from two file lists and hands it to warning, so it follows the same routing. No
 * state is kept between calls: whether a user is present is asked anew each time.
 */
#include "scenario_plugin/Core/ScenarioMessage.h"

#include "scenario_plugin/Core/ScenarioResourceConverter.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

namespace kvo {

namespace {

// Texts name scenarios, groups and what the service said: plain, so that none of them becomes
// markup.
int showPlainBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                 QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

// Three conditions must hold: a host application exists, it reports itself interactive, and the Qt
// application object is a QApplication. Widgets cannot be made under a plain QCoreApplication, and
// qobject_cast gives null for that just as for no application object at all.
bool ScenarioMessage::isInteractive()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app && app->IsInteractive() && qobject_cast<QApplication*>(QCoreApplication::instance());
}

void ScenarioMessage::critical(const LogSource& source, QWidget* parent, const QString& title,
                               const QString& text)
{
    if (!isInteractive()) {
        KVO_LOG_ERROR(source, (title + QStringLiteral(": ") + text).toStdWString());
        return;
    }
    showPlainBox(QMessageBox::Critical, parent, title, text, QMessageBox::Ok);
}

void ScenarioMessage::warning(const LogSource& source, QWidget* parent, const QString& title,
                              const QString& text, const QString& details)
{
    if (!isInteractive()) {
        QString line = title + QStringLiteral(": ") + text;
        if (!details.isEmpty()) {
            // Trimming comes before the replacement so that a closing newline leaves no trailing
            // comma: the names a.png and b.png, each ended by a newline, are logged as "a.png,
            // b.png".
            line += QLatin1Char(' ') + details.trimmed().replace(QLatin1Char('\n'), QStringLiteral(", "));
        }
        KVO_LOG_WARN(source, line.toStdWString());
        return;
    }
    // Built here instead of through showPlainBox because this box also carries a detailed text.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(details);
    box.exec();
}

void ScenarioMessage::information(const LogSource& source, QWidget* parent, const QString& title,
                                  const QString& text)
{
    if (!isInteractive()) {
        KVO_LOG_INFO(source, (title + QStringLiteral(": ") + text).toStdWString());
        return;
    }
    showPlainBox(QMessageBox::Information, parent, title, text, QMessageBox::Ok);
}

bool ScenarioMessage::question(const LogSource& source, QWidget* parent, const QString& title,
                               const QString& text)
{
    if (!isInteractive()) {
        KVO_LOG_WARN(source,
                     (title + QStringLiteral(": ") + text + QStringLiteral(" (answered No)")).toStdWString());
        return false;
    }
    // The result is compared with Yes, so closing the box without a choice counts as No.
    return showPlainBox(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

namespace {

QStringList namesOf(const std::vector<std::wstring>& files)
{
    QStringList names;
    for (const std::wstring& file : files) {
        names << QString::fromStdWString(file);
    }
    return names;
}

// The first names, and how many more the details hold.
QString firstNames(const QStringList& names)
{
    // With 12 names the text lists 10 and then "... and 2 more"; with exactly 10 the extra line is
    // left out.
    constexpr int shown = 10;
    QString listed = QStringList(names.mid(0, shown)).join(QLatin1Char('\n'));
    if (names.size() > shown) {
        listed +=
            QLatin1Char('\n') +
            QCoreApplication::translate("kvo::ScenarioMessage", "... and %1 more").arg(names.size() - shown);
    }
    return listed;
}

} // namespace

void ScenarioMessage::resourcesLeftOut(const LogSource& source, QWidget* parent,
                                       const std::vector<std::wstring>& leftOut,
                                       const std::vector<std::wstring>& replaced)
{
    if (leftOut.empty() && replaced.empty()) {
        return;
    }
    const QStringList outside = namesOf(leftOut);
    const QStringList unreadable = namesOf(replaced);
    QStringList parts;
    QStringList details;
    if (!outside.isEmpty()) {
        // translate puts the count in for %n, then arg fills %1 with the setting's key. arg acts
        // on the sentence before the names are appended, so a percent sign in a file name stays as
        // it is.
        parts << QCoreApplication::translate(
                     "kvo::ScenarioMessage",
                     "The scenario package was made without %n file(s) that lie outside "
                     "the model's folders. To include such a file, add its folder to the "
                     "resource libraries (setting \"%1\").",
                     nullptr, int(outside.size()))
                         .arg(QString::fromLatin1(ScenarioResourceConverter::ResourceLibrariesKey)) +
                     QStringLiteral("\n\n") + firstNames(outside);
        details << outside;
    }
    if (!unreadable.isEmpty()) {
        parts << QCoreApplication::translate("kvo::ScenarioMessage",
                                             "These textures could not be read; the package shows a grey "
                                             "texture in their place (the log says why for each):") +
                     QStringLiteral("\n\n") + firstNames(unreadable);
        details << unreadable;
    }
    const QString title = QCoreApplication::translate("kvo::ScenarioMessage", "Resources Left Out");
    // The text shows at most ten names per list, while the details carry both lists in full, one
    // name per line.
    warning(source, parent, title, parts.join(QStringLiteral("\n\n")), details.join(QLatin1Char('\n')));
}

} // namespace kvo
