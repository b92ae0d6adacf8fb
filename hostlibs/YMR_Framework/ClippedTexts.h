#pragma once
// Finds the texts a window cuts: the visible labels, buttons, check boxes, group box titles, tab
// titles, header sections and item view cells (the rows in view) of a widget and its children
// that show less of their text than it needs at the widget's font (a cell's elided text counts as
// cut). Pictures of windows (WidgetScreenshots, the service dialogs) and tests use it to show that
// every dialog is whole at a normal and at a large font. Combo boxes, which elide what does not
// fit their width on purpose, are not looked at. GUI thread only.

#include <QStringList>

class QWidget;

namespace kvo {

class ClippedTexts
{
public:
    // One line per cut text: "<class> <object name> \"<text>\": <shown> of <needed> pixels";
    // empty when nothing is cut. root should be shown and laid out.
    static QStringList Find(const QWidget& root);

private:
    ClippedTexts() = delete;
};

} // namespace kvo
