/*
 * Walks a widget tree and reports visible texts that get fewer pixels than they need. Find chooses
 * one check per widget by its class; the check works out the pixels needed and the pixels shown,
 * and appends a line made by cut to the common list when the first number is larger. The needs
 * come from font metrics, size hints and style metrics, so they follow the font and style in
 * force. Widgets are only read, at the size they have at that moment, which is why the layout must
 * be done before.
 */
#include "YMR_Framework/ClippedTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace kvo {

namespace {

// simplified turns line breaks in the text into blanks, so an entry stays on one line. A label 80
// pixels wide that needs 96 ends in "80 of 96 pixels". The caller's addition brings its own
// leading blank.
QString cut(const QWidget& widget, const QString& text, int shown, int needed, const char* what = "")
{
    return QStringLiteral("%1 %2%3 \"%4\": %5 of %6 pixels")
        .arg(QString::fromLatin1(widget.metaObject()->className()),
             widget.objectName().isEmpty() ? QStringLiteral("(unnamed)") : widget.objectName(),
             QString::fromLatin1(what), text.simplified())
        .arg(shown)
        .arg(needed);
}

// A label's text in one line, or wrapped at its width.
void checkLabel(const QLabel& label, QStringList& found)
{
    if (label.text().isEmpty() || !label.pixmap(Qt::ReturnByValue).isNull() || label.movie()) {
        return;
    }
    // With word wrap the width is given and the height follows from it, so the height is what has
    // to be compared.
    if (label.wordWrap()) {
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height()) {
            found << cut(label, label.text(), label.height(), needed, " (height)");
        }
        return;
    }
    const QSize needed = label.minimumSizeHint();
    if (needed.width() > label.width()) {
        found << cut(label, label.text(), label.width(), needed.width());
    } else if (needed.height() > label.height()) {
        found << cut(label, label.text(), label.height(), needed.height(), " (height)");
    }
}

// The width a button's text and icon need, without the least width some styles give buttons.
int buttonNeeds(const QAbstractButton& button)
{
    const QStyle* style = button.style();
    // The ampersand marks the shortcut key and takes no room of its own, so it is removed before
    // measuring.
    const int text = button.fontMetrics().horizontalAdvance(QString(button.text()).remove(QLatin1Char('&')));
    // A 16 pixel icon counts as 20. With a text of 60 and a frame of 2, a push button then needs
    // 60 + 20 + 2 * 2 = 84 pixels.
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &button) + icon + text;
    }
    if (qobject_cast<const QToolButton*>(&button)) {
        return button.sizeHint().width();
    }
    // A push button draws its text centred inside its frame: cut once it is wider than that.
    return text + icon + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
}

void checkButton(const QAbstractButton& button, QStringList& found)
{
    if (button.text().isEmpty()) {
        return;
    }
    // A tool button that shows its icon only has no text to cut.
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
        return;
    }
    const int needed = buttonNeeds(button);
    if (needed > button.width()) {
        found << cut(button, button.text(), button.width(), needed);
    }
}

// A group box title is drawn into the rectangle its style gives it, clipped: the rectangle must
// hold the text, and the box the rectangle.
void checkGroupBox(const QGroupBox& box, QStringList& found)
{
    if (box.title().isEmpty()) {
        return;
    }
    // QGroupBox fills such an option in a protected method, so it is put together by hand here.
    // Text, alignment and check box have to match the real box, as the style places the title by
    // them.
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.textAlignment = box.alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box.isCheckable()) {
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    }
    if (box.isFlat()) {
        option.features |= QStyleOptionFrame::Flat;
    }
    const QRect label =
        box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    const int needed = box.fontMetrics().horizontalAdvance(QString(box.title()).remove(QLatin1Char('&')));
    // The title rectangle can reach past the box when a style widens it, as HostStyle does. With a
    // left edge of 8, a width of 120 and a box of 100 pixels, min(120, 92) leaves 92.
    const int shown = std::min(label.width(), box.width() - label.left());
    if (needed > shown) {
        found << cut(box, box.title(), shown, needed, " (title)");
    }
}

void checkTabs(const QTabBar& bar, QStringList& found)
{
    for (int i = 0; i < bar.count(); ++i) {
        const QString text = bar.tabText(i);
        // Only the text is measured, so a tab is reported once its text alone is wider than the
        // whole tab.
        const int needed = bar.fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&')));
        if (!text.isEmpty() && needed > bar.tabRect(i).width()) {
            found << cut(bar, text, bar.tabRect(i).width(), needed, " (tab)");
        }
    }
}

// The part of [start, start + size) that lies within [0, limit).
int visiblePart(int start, int size, int limit)
{
    // With a limit of 100, a start of -10 and a size of 50 give 40 - 0 = 40, and a start of 80
    // gives 100 - 80 = 20. A start of 120 would give -20, which the outer max turns into 0.
    return std::max(0, std::min(start + size, limit) - std::max(start, 0));
}

void checkHeader(const QHeaderView& header, QStringList& found)
{
    if (!header.model() || header.orientation() != Qt::Horizontal) {
        return;
    }
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section) || header.sectionSize(section) == 0) {
            continue;
        }
        const QString text = header.model()->headerData(section, Qt::Horizontal).toString();
        if (text.isEmpty()) {
            continue;
        }
        // What the header asks for the section (text, sort arrow), against what of it is in view.
        const int needed = header.sectionSizeHint(section);
        // A section that is scrolled out in part counts with the rest only, and one wholly out of
        // view with 0 pixels.
        const int shown =
            visiblePart(header.sectionViewportPosition(section), header.sectionSize(section), header.width());
        if (needed > shown) {
            found << cut(header, text, shown, needed, " (section)");
        }
    }
}

// The texts of the rows an item view shows, each against the part of its cell in view; cells
// that show a widget are that widget's to tell.
void checkItems(const QAbstractItemView& view, QStringList& found)
{
    const QAbstractItemModel* model = view.model();
    if (!model) {
        return;
    }
    const QRect area = view.viewport()->rect();
    // Rows directly below the root index are visited, at most the first 200, which bounds the work
    // on large models.
    const int rows = std::min(model->rowCount(view.rootIndex()), 200);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model->columnCount(view.rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view.rootIndex());
            const QRect cell = view.visualRect(index);
            const QString text = index.data(Qt::DisplayRole).toString();
            // visualRect and area are both in viewport coordinates, so cells scrolled out of view
            // drop out here. A cell's own widget is a child of the view, and Find reaches it
            // separately.
            if (text.isEmpty() || cell.isEmpty() || !cell.intersects(area) || view.indexWidget(index)) {
                continue;
            }
            const int needed = view.sizeHintForIndex(index).width();
            const int shown = visiblePart(cell.left(), cell.width(), area.width());
            if (needed > shown) {
                // The temporary behind constData lives until the end of this full expression, long
                // enough for cut to copy it. Do not move the pointer into a variable of its own.
                found << cut(
                    view, text, shown, needed,
                    QStringLiteral(" (row %1, column %2)").arg(row).arg(column).toLatin1().constData());
            }
        }
    }
}

} // namespace

QStringList ClippedTexts::Find(const QWidget& root)
{
    QStringList found;
    // findChildren returns descendants at any depth but not the widget it is called on, so the
    // root is put in first.
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets << child;
    }
    for (const QWidget* widget : widgets) {
        // Also false when an ancestor is hidden, so the pages of a tab widget that are not in
        // front are passed over.
        if (!widget->isVisible()) {
            continue;
        }
        // The order of the tests matters: a QHeaderView is a QAbstractItemView too and has to meet
        // the header test first. Check boxes and radio buttons arrive as QAbstractButton and are
        // told apart in buttonNeeds.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            checkLabel(*label, found);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            checkButton(*button, found);
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            checkGroupBox(*box, found);
        } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            checkTabs(*bar, found);
        } else if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
            checkHeader(*header, found);
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            checkItems(*view, found);
        }
    }
    return found;
}

} // namespace kvo
