// The table frame of the administration dialogs, offscreen: column scaling, change records, the
// table widget base (columns, resize, delete, selection), the numeric item and the length-limited
// editor.

#include "support/AnsweredBoxes.h"

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Widgets/IntegerTableWidgetItem.h"
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"
#include "service_plugin/Widgets/ServiceTableWidget.h"
#include "service_plugin/Widgets/TableWidgetResizeScale.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using kvo::TableInfoRecord;

struct ScaleCase
{
    const char* name;
    int total;
    QList<int> initial;
    // Applied as the user's drag (isMinimum false) after the first fit; -1 leaves a column.
    QList<int> dragged;
    QList<int> expected;
};

QList<int> fit(kvo::TableWidgetResizeScale& scale, int total)
{
    scale.SetTotalWidth(total);
    scale.ComputeScale();
    QList<int> widths;
    for (int i = 0; i < scale.GetColumnCount(); ++i) {
        widths << scale.GetScaledWidth(i);
    }
    return widths;
}

TEST(TableWidgetResizeScale, SharesTheWidthInProportionAboveTheMinimum)
{
    const ScaleCase cases[] = {
        {"fits 500 px", 500, {100, 100, 200}, {}, {125, 125, 250}},
        {"a dragged column keeps its width", 500, {100, 100, 200}, {150, -1, -1}, {150, 116, 233}},
        {"never below the initial width", 200, {100, 100, 200}, {}, {100, 100, 200}},
        {"a hidden column stays 0", 600, {0, 100, 200}, {}, {0, 200, 400}},
        {"no width to share out", 500, {0, 0, 0}, {}, {0, 0, 0}},
        {"every column dragged", 500, {100, 100}, {120, 130}, {120, 130}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::TableWidgetResizeScale scale(c.initial.size());
        for (int i = 0; i < c.initial.size(); ++i) {
            scale.SetColumnWidth(c.initial[i], i, true);
        }
        QList<int> widths = fit(scale, c.total);
        if (!c.dragged.isEmpty()) {
            for (int i = 0; i < c.dragged.size(); ++i) {
                scale.SetColumnWidth(c.dragged[i] >= 0 ? c.dragged[i] : widths[i], i, false);
            }
            widths = fit(scale, c.total);
        }
        EXPECT_EQ(widths, c.expected);
    }
}

TEST(TableWidgetResizeScale, ResetAndRepeatedWidthsFixNothing)
{
    kvo::TableWidgetResizeScale scale(3);
    EXPECT_EQ(scale.GetWidthSum(), 0);
    EXPECT_EQ(scale.GetScale(), 1.0);
    scale.ComputeScale(); // all widths 0: no division by zero
    EXPECT_EQ(scale.GetScale(), 1.0);
    scale.SetColumnWidth(80, 1, true);
    scale.SetColumnWidth(80, 1, false);
    EXPECT_FALSE(scale.IsFixed(1));
    scale.SetColumnWidth(81, 1, false);
    EXPECT_TRUE(scale.IsFixed(1));
    scale.SetColumnWidth(50, 7, false); // out of range: ignored
    scale.Reset(2);
    EXPECT_EQ(scale.GetColumnCount(), 2);
    EXPECT_FALSE(scale.IsFixed(1));
}

// A three-column table of account users: id, e-mail, description; rows in list order.
class UserRows : public kvo::ServiceTableWidget
{
public:
    UserRows() : ServiceTableWidget(nullptr, kvo::AccessInfo(), 3), m_grid(new QTableWidget(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_grid);
        SetTable(m_grid);
        SetUpTable();
    }
    ~UserRows() override { DeleteRecordObjects(); }

    void SetUpTable() override { SetUpColumns({"Id", "Email", "Description"}, {100, 100, 200}, -1); }
    void SelectFirstRow() override { SelectCell(1, 0); }
    void AddNewRecord() override {}
    void ClearRecords() override
    {
        DeleteRecordObjects();
        m_grid->setRowCount(0);
    }
    void AddRecord(kvo::ResourceInfo* item, TableInfoRecord::RecordState state) override
    {
        m_records.append(new TableInfoRecord(this, item, state));
        auto* user = static_cast<kvo::AccountUserInfo*>(item);
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        m_grid->setItem(row, 0, new QTableWidgetItem(QString::number(user->GetUserId())));
        m_grid->setItem(row, 1, new QTableWidgetItem(user->GetUserEmail()));
        m_grid->setItem(row, 2, new QTableWidgetItem(QString()));
    }
    void DeleteRecord(const RecordEntry& entry) override
    {
        deletedRows << entry.row;
        entry.record->SetState(TableInfoRecord::Deleted);
        m_grid->removeRow(entry.row);
    }
    QList<RecordEntry> GetRecords(const QList<int>& rows) override
    {
        QList<RecordEntry> entries;
        for (int row : rows) {
            const int id = m_grid->item(row, 0)->text().toInt();
            for (TableInfoRecord* record : m_records) {
                if (static_cast<kvo::AccountUserInfo*>(record->GetRecord())->GetUserId() == id) {
                    entries.append({record, row});
                }
            }
        }
        return entries;
    }
    bool CanDeleteAllRows() override { return allowDeleteAll; }
    void OnSelectionChanged() override {}

    QTableWidget* m_grid;
    QList<int> deletedRows;
    bool allowDeleteAll = true;
};

QList<kvo::AccountUserInfo> users(int count)
{
    QList<kvo::AccountUserInfo> list;
    for (int i = 1; i <= count; ++i) {
        kvo::AccountUserInfo user;
        user.SetUserId(100 + i);
        user.SetUserEmail(QStringLiteral("u%1@nimbra.test").arg(i));
        list << user;
    }
    return list;
}

QList<kvo::ResourceInfo*> pointers(QList<kvo::AccountUserInfo>& list)
{
    QList<kvo::ResourceInfo*> items;
    for (kvo::AccountUserInfo& user : list) {
        items << &user;
    }
    return items;
}

QList<int> columnWidths(const QTableWidget& table)
{
    QList<int> widths;
    for (int i = 0; i < table.columnCount(); ++i) {
        widths << table.columnWidth(i);
    }
    return widths;
}

TEST(ServiceTableWidget, ColumnsFollowTheTableWidthAndTheUsersDrag)
{
    UserRows rows;
    EXPECT_EQ(rows.m_grid->columnCount(), 3);
    EXPECT_EQ(rows.m_grid->horizontalHeaderItem(1)->text(), "Email");
    EXPECT_FALSE(rows.m_grid->verticalHeader()->isVisible());

    rows.m_grid->resize(504, 400);
    rows.ResizeColumns();
    EXPECT_EQ(columnWidths(*rows.m_grid), (QList<int>{125, 125, 250}));

    rows.m_grid->setColumnWidth(0, 150);
    rows.ResizeColumns();
    EXPECT_EQ(columnWidths(*rows.m_grid), (QList<int>{150, 116, 233}));

    // Rows taller than the table: the vertical scroll bar's width is no longer shared out, and
    // the e-mails keep the width they need to show whole.
    UserRows tall;
    QList<kvo::AccountUserInfo> list = users(40);
    tall.SetRecords(pointers(list));
    tall.m_grid->resize(504, 200);
    tall.ResizeColumns();
    const int available = 500 - tall.m_grid->verticalScrollBar()->sizeHint().width();
    const int emails = kvo::TableWidgetResizeScale::ContentWidth(*tall.m_grid, 1);
    EXPECT_GT(emails, 100 * available / 400);
    EXPECT_EQ(columnWidths(*tall.m_grid), (QList<int>{100 * available / 400, emails, 200 * available / 400}));
}

TEST(ServiceTableWidget, DeletesSelectedRowsLastFirstThenSelectsTheFirstRow)
{
    UserRows rows;
    QList<kvo::AccountUserInfo> list = users(7);
    rows.SetRecords(pointers(list));
    EXPECT_EQ(rows.m_grid->currentRow(), 0);
    EXPECT_FALSE(rows.IsModified());

    rows.m_grid->clearSelection();
    rows.m_grid->item(2, 1)->setSelected(true);
    rows.m_grid->item(2, 2)->setSelected(true); // two cells of one row: deleted once
    rows.m_grid->item(5, 0)->setSelected(true);
    ASSERT_TRUE(QMetaObject::invokeMethod(&rows, "OnDelete"));
    EXPECT_EQ(rows.deletedRows, (QList<int>{5, 2}));
    EXPECT_EQ(rows.m_grid->rowCount(), 5);
    EXPECT_EQ(rows.m_grid->currentRow(), 0);
    EXPECT_EQ(rows.m_grid->selectedItems().size(), 1);
    EXPECT_EQ(rows.m_grid->item(0, 1)->text(), "u1@nimbra.test");
    EXPECT_TRUE(rows.IsModified());
    const QList<kvo::AccountUserInfo*> deleted =
        rows.GetItems<kvo::AccountUserInfo>(TableInfoRecord::Deleted);
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted[0]->GetUserId(), 103);
    EXPECT_EQ(deleted[1]->GetUserId(), 106);

    // Every row at once only when the table allows it.
    rows.allowDeleteAll = false;
    rows.m_grid->selectAll();
    QMetaObject::invokeMethod(&rows, "OnDelete");
    EXPECT_EQ(rows.m_grid->rowCount(), 5);
    rows.allowDeleteAll = true;
    rows.m_grid->selectAll();
    QMetaObject::invokeMethod(&rows, "OnDelete");
    EXPECT_EQ(rows.m_grid->rowCount(), 0);

    // Nothing selected, nothing in a cell combo box focused: nothing happens.
    rows.deletedRows.clear();
    QMetaObject::invokeMethod(&rows, "OnDelete");
    EXPECT_TRUE(rows.deletedRows.isEmpty());
}

TEST(ServiceTableWidget, SelectionHelpersIgnoreCellsOutsideTheTable)
{
    UserRows rows;
    rows.SelectCell(1, 0); // empty table
    QList<kvo::AccountUserInfo> list = users(2);
    rows.SetRecords(pointers(list));
    rows.SelectCell(1, 1);
    rows.SelectCell(1, 2); // row == row count
    rows.SelectCell(3, 0); // column == column count
    rows.SelectItem(nullptr);
    EXPECT_EQ(rows.m_grid->currentRow(), 1);
    ASSERT_EQ(rows.m_grid->selectedItems().size(), 1);
    EXPECT_EQ(rows.m_grid->selectedItems().first()->text(), "u2@nimbra.test");
}

TEST(ServiceTableWidget, ResourceColumnsShowLocalDatesAndTheModifyingUser)
{
    UserRows rows;
    QList<kvo::AccountUserInfo> list = users(1);
    const QDateTime created(QDate(2012, 10, 8), QTime(14, 5, 9), Qt::LocalTime);
    list[0].SetCreationDate(created.toUTC());
    list[0].SetModificationUser(QStringLiteral("ann"));
    rows.SetRecords(pointers(list));
    rows.SetResourceInfoItems(0, 0, 1, 2, &list[0], Qt::ItemIsEnabled);
    EXPECT_EQ(rows.m_grid->item(0, 0)->text(), "2012-10-08 14:05:09");
    EXPECT_EQ(rows.m_grid->item(0, 1)->text(), ""); // invalid modification date
    EXPECT_EQ(rows.m_grid->item(0, 2)->text(), "ann");
    EXPECT_EQ(rows.m_grid->item(0, 2)->flags(), Qt::ItemIsEnabled);
}

TEST(TableInfoRecordsManager, PendingChangesAndItemsByState)
{
    struct Case
    {
        const char* name;
        QList<TableInfoRecord::RecordState> states;
        bool modified;
        int modifiedItems;
    };
    const Case cases[] = {
        {"no records", {}, false, 0},
        {"all unchanged", {TableInfoRecord::Unchanged, TableInfoRecord::Unchanged}, false, 0},
        {"one added", {TableInfoRecord::Unchanged, TableInfoRecord::Added}, true, 0},
        {"one deleted", {TableInfoRecord::Deleted}, true, 0},
        {"deleted and two modified",
         {TableInfoRecord::Modified, TableInfoRecord::Deleted, TableInfoRecord::Modified},
         true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserRows rows;
        QList<kvo::AccountUserInfo> list = users(c.states.size());
        rows.SetRecords(pointers(list));
        EXPECT_FALSE(rows.IsModified());
        for (int i = 0; i < c.states.size(); ++i) {
            rows.GetRecordList()[i]->SetState(c.states[i]);
        }
        EXPECT_EQ(rows.IsModified(), c.modified);
        const QList<kvo::AccountUserInfo*> modified =
            rows.GetItems<kvo::AccountUserInfo>(TableInfoRecord::Modified);
        EXPECT_EQ(modified.size(), c.modifiedItems);
        if (c.modifiedItems == 2) {
            EXPECT_EQ(modified[0], &list[0]);
            EXPECT_EQ(modified[1], &list[2]);
            // A record of another type comes back as null.
            EXPECT_EQ(rows.GetItems<kvo::GroupUserInfo>(TableInfoRecord::Modified).first(), nullptr);
        }
    }
}

TEST(IntegerTableWidgetItem, SortsAsNumbersAndNonNumbersNeverLess)
{
    QTableWidget table(4, 1);
    const char* texts[] = {"10", "9", "x", "-3"};
    for (int row = 0; row < 4; ++row) {
        table.setItem(row, 0, new kvo::IntegerTableWidgetItem(QString::fromLatin1(texts[row])));
    }
    const kvo::IntegerTableWidgetItem nine(QStringLiteral("9"));
    const kvo::IntegerTableWidgetItem ten(QStringLiteral("10"));
    const kvo::IntegerTableWidgetItem word(QStringLiteral("x"));
    EXPECT_TRUE(nine < ten);
    EXPECT_FALSE(ten < nine);
    EXPECT_FALSE(word < nine);
    EXPECT_FALSE(nine < word);
}

TEST(PlainTextEditWithSelectBehavior, AChangeOverTheLimitIsUndoneWhole)
{
    ymrtest::AnsweredBoxes boxes;
    QWidget parent;
    kvo::PlainTextEditWithSelectBehavior editor(&parent);
    ASSERT_EQ(editor.GetMaximumLength(), 4000);
    const QString start(3990, QLatin1Char('a'));
    editor.setPlainText(start);
    editor.moveCursor(QTextCursor::End);
    editor.insertPlainText(QString(11, QLatin1Char('b'))); // as a paste: one change, 4001 long
    EXPECT_EQ(editor.toPlainText(), start);
    EXPECT_EQ(boxes.Take(), (QStringList{"Maximum Description Length Exceeded | The description must be less "
                                         "than or equal to 4000 characters."}));
    editor.insertPlainText(QString(10, QLatin1Char('c'))); // exactly the limit
    EXPECT_EQ(editor.toPlainText().length(), 4000);
    EXPECT_TRUE(boxes.Shown().isEmpty());
    // The accepted change is not undone by the next refusal.
    editor.insertPlainText(QStringLiteral("d"));
    EXPECT_EQ(editor.toPlainText().length(), 4000);
    EXPECT_TRUE(editor.toPlainText().endsWith(QLatin1String("cccccccccc")));
}

} // namespace
