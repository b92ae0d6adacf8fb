#pragma once
// The results of the suite's last run: totals over all test sets in a header, and one row per test
// set with its run time, pass rate and the counts of passed, failed, unimplemented and disabled
// cases. Double-clicking a row's name or key opens the test set's page in the issue tracker; the
// rate and the count cells show the numbers or the case ids behind them. A snapshot of the suite
// (ServiceTestSuite::Current) taken at construction; the suite is not owned. GUI thread.

#include "service_plugin/Dialogs/ResizeTableDialog.h"
#include "service_plugin/ServicePluginExport.h"

#include <QModelIndex>
#include <QString>
#include <QUrl>

class QLabel;
class QTableWidget;

namespace kvo {

class ServiceTestSuite;

class YMR_SERVICE_EXPORT TestResultDialog : public ResizeTableDialog
{
    Q_OBJECT
public:
    enum Column
    {
        UserStory,
        Key,
        RunTime,
        PercentPassed,
        TestCount,
        Passed,
        Failed,
        Unimplemented,
        Disabled,
        ColumnCount
    };

    TestResultDialog();
    ~TestResultDialog() override;

    QTableWidget* GetTable() const { return m_table; }
    // The nine columns with their first widths, which are also their least.
    void SetUpTable() override;
    // The tracker page of a set id: the setting "ServiceTests/TrackerUrl" (else the team's
    // tracker) followed by "/browse/" and the id.
    static QUrl TrackerPage(const QString& setId);

public slots:
    void on_closeButton_clicked();
    void on_testTableWidget_doubleClicked(const QModelIndex& index);
    void on_testTableWidget_entered(const QModelIndex& index);

protected:
    // What a double-click shows; tests see it here instead of in a message box or a browser.
    virtual void ShowInformation(const QString& title, const QString& text);
    virtual bool OpenUrl(const QUrl& url);

private:
    void buildForm();
    void fillHeader();
    void fillTable();

    ServiceTestSuite* m_suite;
    QTableWidget* m_table = nullptr;
};

} // namespace kvo
