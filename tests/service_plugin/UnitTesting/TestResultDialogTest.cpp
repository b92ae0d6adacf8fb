// The result dialog offscreen: the header's totals, the cells of each test set with their texts
// and colours, and what a double-click shows, also after the table was sorted.

#include "SuiteFixture.h"

#include "service_plugin/UnitTesting/TestResultDialog.h"

#include <QLabel>
#include <QTableWidget>

namespace {

using kvo::TestResultDialog;
using ymrtest::Outcome;

// Overrides the two hooks through which the dialog reaches the user and writes down what it wants
// to show or open. No message box waits to be closed and no browser starts; OpenUrl reports
// success.
class ShownDialog : public TestResultDialog
{
public:
    QStringList shown;
    QList<QUrl> opened;

protected:
    // Title and text become one entry, such as "Account: N02", so a single list comparison checks
    // both and their order.
    void ShowInformation(const QString& title, const QString& text) override { shown << title + ": " + text; }
    bool OpenUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

class TestResultDialogTest : public ymrtest::SuiteFixture
{
protected:
    // Runs the sets with the durations given (seconds), in this order.
    void RunWithDurations(const QList<double>& durations)
    {
        // All four kinds must be installed before this call, or the run would not use fakes for
        // them. Measured times vary, so they are overwritten after the run; there must be no more
        // durations than results.
        m_suite->RunKinds({12, 13, 15, 16});
        for (int i = 0; i < durations.size(); ++i) {
            m_suite->GetResult(i)->SetDuration(durations[i]);
        }
    }
    static QString Label(const QWidget& dialog, const char* name)
    {
        // Searches by object name. A label that is not found gives the text "missing", so the
        // comparison fails with a readable message instead of a null pointer being used.
        const auto* label = dialog.findChild<QLabel*>(name);
        return label ? label->text() : QString("missing");
    }
    static QString RowOf(QTableWidget* table, const QString& name)
    {
        // Finds the row by the name in column 0, so callers need not know the row order. Empty
        // cells stay visible as neighbouring bars. Every cell needs an item, since text() is
        // called on it directly; an unknown name gives a null string.
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 0)->text() == name) {
                QStringList cells;
                for (int c = 0; c < table->columnCount(); ++c) {
                    cells << table->item(r, c)->text();
                }
                return cells.join('|');
            }
        }
        return QString();
    }
};

TEST_F(TestResultDialogTest, HeaderCellsAndDoubleClicks)
{
    // The four sets cover a mixed result, a full pass, disabled cases beside a passed one, and a
    // set in which nothing runs.
    Install(12, "TKQ-6320", "Account",
            {{"P01", Outcome::Pass}, {"N02", Outcome::Fail}, {"P03", Outcome::Pass}});
    Install(13, "TKQ-8339", "Account Usage", {{"P01", Outcome::Pass}});
    Install(15, "TKQ-5514", "Account Group", {{"P01", Outcome::Pass}}, [](ymrtest::FakeSet& set) {
        set.disabled = QStringList{"P04", "P05"};
    });
    Install(16, "TKQ-5957", "Group User", {}, [](ymrtest::FakeSet& set) {
        set.unimplemented = QStringList{"P01"};
        set.disabled = QStringList{"P02"};
    });
    RunWithDurations({0.9, 59, 61, 3601});

    ShownDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Test Results");
    // 3 + 1 + 3 + 2 = 9: disabled and unimplemented cases count as tests too.
    EXPECT_EQ(Label(dialog, "totalTestsValueLabel"),
              "<font size=\"4\" color=\"#CC6600\" face=\"Arial\"><b><center>9</center></b></font>");
    // Only cases that ran count for the rate: 2 + 1 + 1 + 0 passed of 3 + 1 + 1 + 0 run is 4 of 5,
    // or 80%. Averaging the three rates of the sets would give 88.9% instead.
    EXPECT_EQ(Label(dialog, "percentPassedValueLabel"),
              "<font size=\"4\" color=\"#6666FF\" face=\"Arial\"><b><center>80%</center></b></font>");
    // 0.9 + 59 + 61 + 3601 = 3721.9 seconds, that is 1 hour, 2 minutes and 1.9 seconds; the
    // fraction is cut off, not rounded up.
    EXPECT_EQ(Label(dialog, "totalRunTimeValueLabel"),
              "<font size=\"4\" color=\"#6666FF\" face=\"Arial\"><b><center>1h, 2m, 1s</center></b></font>");
    EXPECT_EQ(Label(dialog, "totalDisabledValueLabel"),
              "<font size=\"4\" color=\"#CC00CC\" face=\"Arial\"><b><center>3</center></b></font>");

    QTableWidget* table = dialog.GetTable();
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->columnCount(), 9);
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "% Passed");
    // The cells are name, key, run time, rate, test count, passed, failed, unimplemented and
    // disabled. A zero count shows as an empty cell, and the failed count is followed by the ids
    // of the failed cases.
    EXPECT_EQ(RowOf(table, "Account"), "Account|TKQ-6320|less than 1s|66.7%|3|2|1 - N02||");
    EXPECT_EQ(RowOf(table, "Account Usage"), "Account Usage|TKQ-8339|59s|100%|1|1|||");
    EXPECT_EQ(RowOf(table, "Account Group"), "Account Group|TKQ-5514|1m, 1s|100%|3|1|||2");
    EXPECT_EQ(RowOf(table, "Group User"), "Group User|TKQ-5957|1h, 0m, 1s||2|||1|1")
        << "no rate without passed or failed cases";
    // Before sorting, the rows stand in the order of the run: row 0 is Account, row 3 is Group
    // User.
    const QTableWidgetItem* failed = table->item(0, TestResultDialog::Failed);
    EXPECT_EQ(failed->foreground().color(), QColor("#FF0000"));
    EXPECT_EQ(table->item(0, TestResultDialog::Key)->foreground().color(), QColor("#6666FF"));
    EXPECT_TRUE(table->item(0, TestResultDialog::Key)->font().italic());
    // The cell without a rate is neither enabled nor selectable.
    EXPECT_EQ(table->item(3, TestResultDialog::PercentPassed)->flags(), Qt::NoItemFlags);

    // Sorted by name, descending: the rows move, a double-click still reaches the set it shows.
    table->sortItems(TestResultDialog::UserStory, Qt::DescendingOrder);
    ASSERT_EQ(table->item(0, 0)->text(), "Group User");
    ASSERT_EQ(table->item(3, 0)->text(), "Account");
    // The slot is called directly with an index of the sorted table. Row 3 is Account now but was
    // Group User in the run, so a dialog that took the row for the result's number would show the
    // wrong set.
    dialog.on_testTableWidget_doubleClicked(table->model()->index(3, TestResultDialog::Failed));
    dialog.on_testTableWidget_doubleClicked(table->model()->index(3, TestResultDialog::PercentPassed));
    dialog.on_testTableWidget_doubleClicked(table->model()->index(0, TestResultDialog::Disabled));
    dialog.on_testTableWidget_doubleClicked(table->model()->index(0, TestResultDialog::Key));
    // Run time and test count have nothing more to show; the exact comparisons below prove that
    // these two calls added no entry.
    dialog.on_testTableWidget_doubleClicked(table->model()->index(0, TestResultDialog::RunTime));
    dialog.on_testTableWidget_doubleClicked(table->model()->index(0, TestResultDialog::TestCount));
    EXPECT_EQ(dialog.shown, QStringList({"Account: N02", "Account: Total Passed / Total Run Tests:\n2 / 3",
                                         "Group User: P02"}));
    ASSERT_EQ(dialog.opened.size(), 1);
    EXPECT_EQ(dialog.opened[0].path(), "/browse/TKQ-5957");
}

TEST_F(TestResultDialogTest, NoResultsShowNoRate)
{
    // Nothing has run, so the rate would be 0 of 0 and is replaced by a text. A total of zero
    // seconds reads the same as the 0.9 seconds of the test above.
    ShownDialog dialog;
    EXPECT_EQ(dialog.GetTable()->rowCount(), 0);
    EXPECT_EQ(Label(dialog, "percentPassedValueLabel"),
              "<font size=\"4\" color=\"#6666FF\" face=\"Arial\"><b><center>n/a</center></b></font>");
    EXPECT_EQ(
        Label(dialog, "totalRunTimeValueLabel"),
        "<font size=\"4\" color=\"#6666FF\" face=\"Arial\"><b><center>less than 1s</center></b></font>");
}

} // namespace
