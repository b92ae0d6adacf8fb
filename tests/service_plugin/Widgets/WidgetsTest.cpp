// The error line and the sorting table items, offscreen.

#include "service_plugin/Widgets/CaseInsensitiveTableWidgetItem.h"
#include "service_plugin/Widgets/DecimalTableWidgetItem.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"

#include <QLabel>
#include <QTableWidget>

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

} // namespace
