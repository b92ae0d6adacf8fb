/*
 * Keeps a process-wide map from window names to factories and turns a window into a PNG file.
 * Write looks up the factory, builds and shows the widget and lets its events run; WritePicture
 * then grabs, saves and checks it, and also serves widgets made elsewhere. The error text is set
 * on failure alone.
 */
#include "YMR_Framework/WidgetScreenshots.h"

#include "YMR_Framework/ClippedTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <memory>

namespace kvo {

namespace {

std::map<QString, WidgetScreenshots::Factory>& factories()
{
    // Built on the first call, so a factory may be registered even while other static objects are
    // still being set up.
    static std::map<QString, WidgetScreenshots::Factory> registered;
    return registered;
}

} // namespace

void WidgetScreenshots::Register(const QString& name, Factory factory)
{
    factories()[name] = std::move(factory);
}

void WidgetScreenshots::Unregister(const QString& name)
{
    factories().erase(name);
}

QStringList WidgetScreenshots::Names()
{
    QStringList names;
    for (const auto& entry : factories()) {
        names << entry.first;
    }
    return names;
}

bool WidgetScreenshots::Write(const QString& name, const QString& file, QString& error)
{
    const auto found = factories().find(name);
    if (found == factories().end()) {
        error = QStringLiteral("no window is named \"%1\"").arg(name);
        return false;
    }
    // Owns the widget from here on, so it is deleted on every way out, after WritePicture has used
    // it.
    std::unique_ptr<QWidget> widget(found->second());
    if (!widget) {
        error = QStringLiteral("the window \"%1\" could not be made").arg(name);
        return false;
    }
    widget->show();
    // Handling one event can post others, such as layout and paint requests, so one round may not
    // be enough.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    return WritePicture(*widget, file, error);
}

bool WidgetScreenshots::WritePicture(QWidget& widget, const QString& file, QString& error)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QPixmap picture = widget.grab();
    if (picture.isNull() || !picture.save(file, "PNG")) {
        error = QStringLiteral("the picture could not be written to %1").arg(file);
        return false;
    }
    const QStringList cut = ClippedTexts::Find(widget);
    if (!cut.isEmpty()) {
        error = QStringLiteral("%1 cuts %2 text(s): %3")
                    .arg(QFileInfo(file).fileName())
                    .arg(cut.size())
                    .arg(cut.join(QStringLiteral("; ")));
        return false;
    }
    return true;
}

} // namespace kvo
