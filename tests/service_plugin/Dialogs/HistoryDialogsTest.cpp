// The history rows of the online models dialog and the update details dialog that steps through
// them, offscreen.

#include "service_plugin/Dialogs/ModelHistoryModel.h"
#include "service_plugin/Dialogs/UpdateDetailsDialog.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using kvo::ModelHistoryInfo;
using kvo::ModelHistoryModel;

// UTC keeps the times independent of the machine's time zone. The day and hour are fixed, so
// entries differ by the minute alone, which must lie within 0 to 59.
QDateTime at(int minute)
{
    return QDateTime(QDate(2012, 10, 8), QTime(12, minute), Qt::UTC);
}

// The rows are deliberately in no sorted order: the minutes run 1, 2, 0, 3, and authors and
// descriptions mix capitals with small letters. The dialog tests rely on this order too, with
// "pia" in row 0 and "Zoe" in row 3.
QList<ModelHistoryInfo> entries()
{
    return {ModelHistoryInfo("pia", "Roads", at(1)), ModelHistoryInfo("Abe", "Quay walls", at(2)),
            ModelHistoryInfo("bob", "Published", at(0)), ModelHistoryInfo("Zoe", "cranes", at(3))};
}

// Reads the model without a proxy, so the result shows the order of the model's own rows after a
// sort.
QStringList column(const ModelHistoryModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts << model.data(model.index(row, column)).toString();
    }
    return texts;
}

TEST(ModelHistoryModel, ColumnsHeadersAndRoles)
{
    ModelHistoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Updated Date");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Author");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Description");
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());

    model.SetEntries(entries());
    ASSERT_EQ(model.rowCount(), 4);
    // The date cell holds a QDateTime and not a formatted text, so it can be compared as a time.
    const QVariant date = model.data(model.index(0, 0), Qt::EditRole);
    EXPECT_EQ(date.userType(), QMetaType::QDateTime);
    EXPECT_EQ(date.toDateTime(), at(1));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Abe");
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "Quay walls");
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable);
}

TEST(ModelHistoryModel, SortsDatesByTimeAndTextsCaseSensitively)
{
    // The model is given the dialog as parent and no pointer to the button, so the button's object
    // name and its place in the same dialog are what connect the two. The dialog comes first
    // because it must outlive the tester and owns both the button and the model.
    QDialog owner;
    auto* details = new QPushButton(&owner);
    details->setObjectName("btnDetails");
    auto* model = new ModelHistoryModel(&owner);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model->SetEntries(entries());

    // Each case lists the descriptions, whichever column is sorted. For the dates the minutes 0,
    // 1, 2, 3 belong to "Published", "Roads", "Quay walls" and "cranes".
    struct Case
    {
        int column;
        Qt::SortOrder order;
        QStringList descriptions;
    } cases[] = {
        {0, Qt::AscendingOrder, {"Published", "Roads", "Quay walls", "cranes"}},
        {0, Qt::DescendingOrder, {"cranes", "Quay walls", "Roads", "Published"}},
        // Capitals before small letters: Abe, Zoe, bob, pia.
        {1, Qt::AscendingOrder, {"Quay walls", "cranes", "Published", "Roads"}},
        {1, Qt::DescendingOrder, {"Roads", "Published", "cranes", "Quay walls"}},
        {2, Qt::AscendingOrder, {"Published", "Quay walls", "Roads", "cranes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " order " << c.order);
        // Sorting must switch the button off, so it is enabled again before each pass; otherwise
        // the first sort would hide a later one that leaves it alone.
        details->setEnabled(true);
        model->sort(c.column, c.order);
        EXPECT_EQ(column(*model, 2), c.descriptions);
        EXPECT_FALSE(details->isEnabled());
    }
    const QStringList before = column(*model, 2);
    // The columns are 0 to 2, so 3 lies just past the end and must leave the rows as they are.
    model->sort(3);
    EXPECT_EQ(column(*model, 2), before);
}

// Stands in for the dialog that holds the history table. The dialog member comes first because the
// table and the model are created as its children, and it deletes them at the end.
struct HistoryOwner
{
    QDialog dialog;
    QTableView* table = new QTableView(&dialog);
    ModelHistoryModel* model = new ModelHistoryModel(&dialog);

    explicit HistoryOwner(const QList<ModelHistoryInfo>& list)
    {
        table->setObjectName("historyTable");
        // selectedRows() lists a row only when all its columns are selected, so the step checks
        // need whole rows selected.
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setModel(model);
        model->SetEntries(list);
    }
};

// Gives one digit per button in the order first, previous, next, last, with 1 for enabled: "0011"
// is the first of several entries, "1100" the last. A missing button would crash here, since the
// lookup is not checked.
QString buttons(kvo::UpdateDetailsDialog& d)
{
    QString s;
    for (const char* name : {"btnFirst", "btnPrevious", "btnNext", "btnLast"}) {
        s += d.findChild<QToolButton*>(name)->isEnabled() ? '1' : '0';
    }
    return s;
}

TEST(UpdateDetailsDialog, StepsThroughTheEntriesAndMovesTheOwnersSelection)
{
    HistoryOwner owner(entries());
    // The details dialog is a child of the owner's dialog but lives on the stack. It is declared
    // after the owner so that it is destroyed first and the parent does not delete it.
    kvo::UpdateDetailsDialog details(owner.model, 0, &owner.dialog);
    EXPECT_EQ(details.windowTitle(), "Update Details");
    EXPECT_EQ(buttons(details), "0011");
    EXPECT_EQ(details.findChild<QLineEdit*>("authorEdit")->text(), "pia");
    EXPECT_EQ(details.findChild<QLineEdit*>("dateEdit")->text(), at(1).toString(Qt::TextDate));
    EXPECT_EQ(details.findChild<QPlainTextEdit*>("description")->toPlainText(), "Roads");

    // The steps build on each other, so their order matters: from row 0 the dialog goes to 1, 3, 2
    // and back to 0.
    struct Step
    {
        const char* button;
        int row;
        const char* enabled;
        const char* author;
    } steps[] = {
        {"btnNext", 1, "1111", "Abe"},
        {"btnLast", 3, "1100", "Zoe"},
        {"btnPrevious", 2, "1111", "bob"},
        {"btnFirst", 0, "0011", "pia"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        details.findChild<QToolButton*>(s.button)->click();
        EXPECT_EQ(details.GetCurrentRow(), s.row);
        EXPECT_EQ(buttons(details), s.enabled);
        EXPECT_EQ(details.findChild<QLineEdit*>("authorEdit")->text(), s.author);
        // The owner's table has to follow the step, in its current index as well as in its
        // selection, which must stay a single row.
        EXPECT_EQ(owner.table->currentIndex().row(), s.row);
        const QModelIndexList selected = owner.table->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().row(), s.row);
    }
}

TEST(UpdateDetailsDialog, ChecksItsRowIndex)
{
    // A row outside the list is moved to the nearest entry: with 4 entries, -1 shows row 0 and 9
    // shows row 3. With no entries the current row is 0 and the fields stay empty.
    struct Case
    {
        int entries;
        int row;
        int shown;
        const char* enabled;
    } cases[] = {
        {1, 0, 0, "0000"},  // a single entry offers no step
        {4, -1, 0, "0011"}, // nothing was selected in the history table
        {4, 9, 3, "1100"},  // past the end
        {0, 0, 0, "0000"},  // no entries at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, row " << c.row);
        HistoryOwner owner(entries().mid(0, c.entries));
        kvo::UpdateDetailsDialog details(owner.model, c.row, &owner.dialog);
        EXPECT_EQ(details.GetCurrentRow(), c.shown);
        EXPECT_EQ(buttons(details), c.enabled);
        EXPECT_EQ(details.findChild<QLineEdit*>("authorEdit")->text().isEmpty(), c.entries == 0);
    }
    // The model emptied while the dialog is open: a step changes nothing.
    HistoryOwner owner(entries());
    kvo::UpdateDetailsDialog details(owner.model, 2, &owner.dialog);
    // The dialog works on the owner's model and not on a copy, so its rows can vanish while it is
    // open. Next and Last then have no row to go to, and the current row stays 2.
    owner.model->SetEntries({});
    details.OnBtnNextClicked();
    details.OnBtnLastClicked();
    EXPECT_EQ(details.GetCurrentRow(), 2);
}

} // namespace
