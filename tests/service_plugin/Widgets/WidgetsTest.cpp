// The error line, the sorting table items, and names and texts of members on buttons and in
// tooltips, offscreen.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Utils/PlainText.h"
#include "service_plugin/Widgets/CaseInsensitiveTableWidgetItem.h"
#include "service_plugin/Widgets/DecimalTableWidgetItem.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/NotificationServiceButton.h"

#include <QKeySequence>
#include <QLabel>
#include <QTableWidget>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

TEST(ErrorMessageWidget, ShowsItsTextBesideTheWarningIcon)
{
    QWidget dialog;
    auto* empty = new kvo::ErrorMessageWidget(&dialog, QString());
    auto* label = empty->findChild<QLabel*>(QStringLiteral("errorLabel"));
    auto* icon = empty->findChild<QLabel*>(QStringLiteral("iconLabel"));
    ASSERT_TRUE(label && icon);
    EXPECT_EQ(label->text(), "Unknown Error");
    EXPECT_TRUE(label->wordWrap());
    EXPECT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(icon->maximumWidth(), 68);

    kvo::ErrorMessageWidget line(&dialog, QStringLiteral("Can't get group information.\n\nrefused"));
    EXPECT_EQ(line.findChild<QLabel*>(QStringLiteral("errorLabel"))->text(),
              "Can't get group information.\n\nrefused");
    line.SetText(QStringLiteral("other"));
    EXPECT_EQ(line.findChild<QLabel*>(QStringLiteral("errorLabel"))->text(), "other");
    line.SetLabelIndent(82);
    EXPECT_EQ(line.findChild<QLabel*>(QStringLiteral("iconLabel"))->minimumWidth(), 82);
    EXPECT_EQ(line.findChild<QLabel*>(QStringLiteral("iconLabel"))->maximumWidth(), 82);
    EXPECT_EQ(line.windowTitle(), "Form");
}

QStringList sortedColumn(const QList<QTableWidgetItem*>& items)
{
    QTableWidget table(items.size(), 1);
    for (int row = 0; row < items.size(); ++row) {
        table.setItem(row, 0, items[row]);
    }
    table.sortItems(0);
    QStringList texts;
    for (int row = 0; row < items.size(); ++row) {
        texts << table.item(row, 0)->text();
    }
    return texts;
}

TEST(TableItems, TextsSortWithoutCaseAndNumbersAsNumbers)
{
    EXPECT_EQ(sortedColumn({new kvo::CaseInsensitiveTableWidgetItem(QStringLiteral("cherry")),
                            new kvo::CaseInsensitiveTableWidgetItem(QStringLiteral("apple")),
                            new kvo::CaseInsensitiveTableWidgetItem(QStringLiteral("Banana"))}),
              (QStringList{"apple", "Banana", "cherry"}));
    EXPECT_EQ(sortedColumn({new kvo::DecimalTableWidgetItem(QStringLiteral("10.5")),
                            new kvo::DecimalTableWidgetItem(QStringLiteral("9")),
                            new kvo::DecimalTableWidgetItem(QStringLiteral("-2"))}),
              (QStringList{"-2", "9", "10.5"}));

    const kvo::DecimalTableWidgetItem text(QStringLiteral("n/a"));
    const kvo::DecimalTableWidgetItem one(QStringLiteral("1"));
    EXPECT_FALSE(text < one);
    EXPECT_FALSE(one < text);
    EXPECT_EQ(kvo::CaseInsensitiveTableWidgetItem(QStringLiteral("x")).type(), QTableWidgetItem::Type);
    EXPECT_EQ(kvo::DecimalTableWidgetItem(QStringLiteral("1"), QTableWidgetItem::UserType).type(),
              QTableWidgetItem::UserType);
}

// Names and texts members write, each of which a button would take for a shortcut mark or a
// tooltip for markup (or a double escape would spoil).
const char* const kMemberNames[] = {
    "Q&A",
    "Harbour && Docks",
    "Ends with &",
    "<b>bold</b> group",
    "&lt;as typed&gt; & more",
    "<img src=\"https://example.invalid/x.png\">",
    "two  blanks\nand a second line",
};

// A button's text as it shows: "&&" shows "&", and "&" before a character marks it as the
// shortcut and does not show.
QString buttonShows(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

TEST(MemberTexts, AGroupsButtonShowsItsNameAsWrittenWithoutAShortcut)
{
    for (const char* member : kMemberNames) {
        const QString name = QString::fromUtf8(member);
        SCOPED_TRACE(member);
        kvo::AccessInfo access;
        kvo::AccountGroupInfo group;
        group.SetGroupName(name);
        kvo::NotificationServiceButton button(nullptr, &access, &group);
        EXPECT_EQ(buttonShows(button.text()), "Join Group " + name) << button.text().toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty()) << "no shortcut out of the name";
    }
}

TEST(MemberTexts, TooltipsShowTheTextAsWritten)
{
    for (const char* member : kMemberNames) {
        const QString text = QString::fromUtf8(member);
        SCOPED_TRACE(member);
        const QString tip = kvo::PlainText::ToolTip(text);
        // A tooltip is rich text when Qt takes it for markup.
        QString shown = tip;
        if (Qt::mightBeRichText(tip)) {
            QTextDocument document;
            document.setHtml(tip);
            shown = document.toPlainText();
        }
        EXPECT_EQ(shown, text) << tip.toStdString();
    }
    EXPECT_EQ(kvo::PlainText::ToolTip(QString()), QString()) << "nothing to say, no tooltip";
}

} // namespace
