/*
 * Shows the suite's results in a window: totals over all test sets above a sortable table with one
 * row per set. The constructor builds the widgets first, because the later steps reach them
 * through m_table or by object name, then fills totals and rows once from the suite that is
 * current at that moment. Each cell carries the index of its result, and a double-click follows
 * that index back to the suite to open a tracker page or to list case ids. Without a suite the
 * counts are zero and the table has no rows.
 */
#include "service_plugin/UnitTesting/TestResultDialog.h"

#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/Widgets/TableWidgetResizeScale.h"

#include "YMR_Framework/KvoApplication.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kvo {

namespace {

const char* const kDefaultTracker = "http://tracker.ymr.example";
const int kResultRowHeight = 22;

// The look of one table column. The header is only marked for translation here and goes through
// tr() in SetUpTable, because this data is static and exists before a translator can be installed.
struct ResultColumn
{
    const char* header;
    int width;
    const char* color; // null: the palette's window text
    int pointSize;
    bool italic;
};

// Indexed by column number, so the entries must stand in the order of the dialog's column
// enumeration. SetUpTable takes width and header from here, fillTable color and font; the texts
// and counts arrays in fillTable follow the same order, so a column that is moved or added has to
// change in all of them.
const ResultColumn kResultColumns[TestResultDialog::ColumnCount] = {
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "User Story"), 170, nullptr, 10, false},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "Key"), 70, "#6666FF", 9, true},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "Run Time"), 90, nullptr, 10, false},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "% Passed"), 80, nullptr, 10, false},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "# of Tests"), 80, "#CC6600", 10, false},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "Passed"), 100, "#00FF00", 10, false},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "Failed"), 100, "#FF0000", 10, false},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "Unimplemented"), 100, "#6666FF", 10, false},
    {QT_TRANSLATE_NOOP("kvo::TestResultDialog", "Disabled"), 100, "#CC00CC", 10, false},
};

// The result index of a row, kept on its items so sorting never mixes rows up.
const int kResultRole = Qt::UserRole + 1;

// Builds rich text, so the value is read as markup: plain numbers and durations pass unchanged,
// but a value with "<" or "&" would need escaping first.
QString headerValueText(const QString& color, const QString& value)
{
    return QStringLiteral("<font size=\"%1\" color=\"%2\" face=\"%3\"><b><center>%4</center></b></font>")
        .arg(QStringLiteral("4"), color, QStringLiteral("Arial"), value);
}

// The parent owns the label. The weight is on Qt 5's scale from 0 to 99, where 75 is bold.
QLabel* headingLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setPointSize(10);
    font.setWeight(75);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

} // namespace

// The order matters: buildForm creates m_table and the value labels, SetTable hands the table to
// the base class, SetUpTable sets the column count before fillTable puts items into the columns,
// and ResizeColumns comes last, when the contents are in place. The suite pointer is taken once
// and may be null, which fillHeader, fillTable and the double-click handler each check.
TestResultDialog::TestResultDialog()
    : ResizeTableDialog(nullptr, ColumnCount), m_suite(ServiceTestSuite::Current())
{
    buildForm();
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
    SetTable(m_table);
    fillHeader();
    SetUpTable();
    fillTable();
    ResizeColumns();
}

TestResultDialog::~TestResultDialog() = default;

// Widgets get the dialog as parent and are deleted with it; the nested layouts become owned when
// they are added to their outer layout. Nothing here reads results, so the value labels hold
// placeholders until fillHeader runs.
void TestResultDialog::buildForm()
{
    setObjectName(QStringLiteral("TestResultDialog"));
    resize(900, 400);
    setMinimumSize(900, 400);
    setWindowIcon(QIcon(QStringLiteral(":/Icons/online.png")));
    setWindowTitle(tr("Test Results"));

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(4);
    grid->setContentsMargins(4, 4, 4, 4);

    auto* titleRow = new QHBoxLayout;
    titleRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    auto* title = new QLabel(QStringLiteral("<span style=\"font-size:10pt; font-weight:600;\">%1</span>")
                                 .arg(tr("Overall Test Results:")),
                             this);
    title->setObjectName(QStringLiteral("titleLabel"));
    titleRow->addWidget(title);
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(titleRow, 0, 0);

    auto* body = new QVBoxLayout;
    body->setObjectName(QStringLiteral("verticalLayout"));
    body->setSpacing(2);
    auto* totals = new QGridLayout;
    totals->setObjectName(QStringLiteral("gridLayout_2"));
    totals->setSpacing(3);
    totals->setContentsMargins(0, 0, 0, 0);
    // One entry makes a heading in row 0 and its value label in row 1 of the same grid column. The
    // value name is the link to fillHeader, which finds the label by it; renaming it on one side
    // only leaves the placeholder on screen. Column 3 stays empty and sets the run figures apart
    // from the counts per status.
    const struct
    {
        int column;
        const char* heading;
        const char* label;
        const char* value;
        const char* placeholder;
    } cells[] = {
        {0, QT_TR_NOOP("Run Time"), "totalRunTimeLabel", "totalRunTimeValueLabel", "hh:mm:ss:ms"},
        {1, QT_TR_NOOP("% Passed"), "percentPassedLabel", "percentPassedValueLabel", "x%"},
        {2, QT_TR_NOOP("# of Tests"), "totalTestsLabel", "totalTestsValueLabel", "xxx"},
        {4, QT_TR_NOOP("Passed"), "totalPassedLabel", "totalPassedValueLabel", "aaa"},
        {5, QT_TR_NOOP("Failed"), "totalFailedLabel", "totalFailedValueLabel", "bbb"},
        {6, QT_TR_NOOP("Unimplemented"), "totalUnimplementedLabel", "totalUnimplementedValueLabel", "ccc"},
        {7, QT_TR_NOOP("Disabled"), "totalDisabledLabel", "totalDisabledValueLabel", "ddd"},
    };
    for (const auto& cell : cells) {
        totals->addWidget(headingLabel(tr(cell.heading), this, cell.label), 0, cell.column);
        auto* value = new QLabel(QString::fromLatin1(cell.placeholder), this);
        value->setObjectName(QLatin1String(cell.value));
        totals->addWidget(value, 1, cell.column);
    }
    body->addLayout(totals);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(2);
    line->setMidLineWidth(2);
    body->addWidget(line);
    auto* hint = new QLabel(
        QStringLiteral("<span style=\"font-size:8pt; font-weight:600; font-style:italic;\">%1</span>")
            .arg(tr("Double-click on the table cells for more information.")),
        this);
    hint->setObjectName(QStringLiteral("label"));
    body->addWidget(hint);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("testTableWidget"));
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_table->setAutoFillBackground(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setCornerButtonEnabled(true);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->verticalHeader()->hide();
    body->addWidget(m_table);
    grid->addLayout(body, 2, 0);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    buttons->addWidget(close);
    grid->addLayout(buttons, 3, 0);

    // The connections are made explicitly, so the slots do not depend on their on_..._... names.
    // Calling QMetaObject::connectSlotsByName for this dialog as well would make matching slots
    // run twice per signal.
    connect(close, &QPushButton::clicked, this, &TestResultDialog::on_closeButton_clicked);
    connect(m_table, &QTableWidget::doubleClicked, this, &TestResultDialog::on_testTableWidget_doubleClicked);
    connect(m_table, &QTableWidget::entered, this, &TestResultDialog::on_testTableWidget_entered);
}

// Asks the suite with index -1, which sums over all results, so the rate weighs every case equally
// instead of averaging the sets' rates. Sets with 1 of 1 and 1 of 3 passed give 2 * 100.0 / 4 =
// 50%, not 66.7%.
void TestResultDialog::fillHeader()
{
    const ServiceTestSuite* s = m_suite;
    const int passed = s ? s->GetPassedCount(-1) : 0;
    const int failed = s ? s->GetFailedCount(-1) : 0;
    // With nothing passed or failed there is no rate to show.
    const QString rate = passed + failed == 0 ? QStringLiteral("n/a")
                                              : QStringLiteral("%1%").arg(passed * 100.0 / (passed + failed));
    const struct
    {
        const char* label;
        const char* color;
        QString value;
    } values[] = {
        {"totalTestsValueLabel", "#CC6600", QString::number(s ? s->GetTotalCount(-1) : 0)},
        {"totalRunTimeValueLabel", "#6666FF",
         ServiceTestSuite::GetDurationText(s ? s->GetDuration(-1) : 0.0)},
        {"percentPassedValueLabel", "#6666FF", rate},
        {"totalPassedValueLabel", "#00FF00", QString::number(passed)},
        {"totalFailedValueLabel", "#FF0000", QString::number(failed)},
        {"totalUnimplementedValueLabel", "#6666FF", QString::number(s ? s->GetUnimplementedCount(-1) : 0)},
        {"totalDisabledValueLabel", "#CC00CC", QString::number(s ? s->GetDisabledCount(-1) : 0)},
    };
    for (const auto& v : values) {
        // A name that matches no label is skipped silently.
        if (auto* label = findChild<QLabel*>(QLatin1String(v.label))) {
            label->setText(headerValueText(QLatin1String(v.color), v.value));
        }
    }
}

// Turns sorting on, so fillTable has to switch it off again before it inserts rows.
void TestResultDialog::SetUpTable()
{
    m_table->setColumnCount(ColumnCount);
    QStringList headers;
    for (int c = 0; c < ColumnCount; ++c) {
        m_table->setColumnWidth(c, kResultColumns[c].width);
        GetColumnScale().SetColumnWidth(kResultColumns[c].width, c, true);
        headers << tr(kResultColumns[c].header);
    }
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSortingEnabled(true);
    m_table->setCornerButtonEnabled(true);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TestResultDialog::fillTable()
{
    m_table->clearContents();
    m_table->setRowCount(0);
    // While sorting is on, setting an item in the sort column can move its row at once, and the
    // remaining cells of that result would land in another row. With it off, row i stays result i
    // until the loop ends.
    m_table->setSortingEnabled(false);
    const QColor windowText = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    const int count = m_suite ? m_suite->GetResultCount() : 0;
    for (int i = 0; i < count; ++i) {
        const auto test = m_suite->GetResult(i);
        m_table->insertRow(i);
        m_table->setRowHeight(i, kResultRowHeight);
        const int passed = test->GetPassedCount();
        const int failed = test->GetFailedCount();
        // The 100.0 makes this a floating-point division, so a set with nothing passed or failed
        // gives NaN instead of an integer division by zero; the counts array below turns that into
        // an empty cell. Unimplemented and disabled cases do not enter the rate.
        const double rate = passed * 100.0 / (passed + failed);
        // The rate has three significant digits: 2 passed and 1 failed show "66.7%". The failed
        // cell also names its cases, for example "2 - P01,N03"; the other status columns show the
        // number alone and give their ids on a double-click.
        const QString texts[ColumnCount] = {
            test->GetName(),
            test->GetSetId(),
            ServiceTestSuite::GetDurationText(test->GetDuration()),
            QStringLiteral("%1%").arg(rate, 0, 'g', 3),
            QString::number(test->GetCaseCount()),
            QString::number(passed),
            QStringLiteral("%1 - %2").arg(failed).arg(test->GetCaseIds(1)),
            QString::number(test->GetUnimplementedCount()),
            QString::number(test->GetDisabledCount()),
        };
        // Decides per column whether the cell has content; 0 makes it empty. Name, key and run
        // time are fixed at 1 and so always appear, even for a set without cases. The rate counts
        // as content only when it is a finite number from 0 to 100, which rules out the NaN of an
        // empty set.
        const int counts[ColumnCount] = {1,
                                         1,
                                         1,
                                         std::isfinite(rate) && rate >= 0.0 && rate <= 100.0 ? 1 : 0,
                                         test->GetCaseCount(),
                                         passed,
                                         failed,
                                         test->GetUnimplementedCount(),
                                         test->GetDisabledCount()};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem;
            // Set before the branch, so empty cells carry the index too.
            item->setData(kResultRole, i);
            if (counts[c] == 0) {
                // Nothing behind it: an empty cell that cannot be chosen.
                item->setFlags(Qt::NoItemFlags);
                item->setForeground(windowText);
            } else {
                item->setText(texts[c]);
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                item->setForeground(kResultColumns[c].color ? QColor(QLatin1String(kResultColumns[c].color))
                                                            : windowText);
                QFont font(QStringLiteral("Arial"), kResultColumns[c].pointSize, 63,
                           kResultColumns[c].italic);
                item->setFont(font);
            }
            m_table->setItem(i, c, item);
        }
    }
    // Switching sorting back on sorts the table at once, so from here on a row number no longer
    // tells which result it shows.
    m_table->setSortingEnabled(true);
}

void TestResultDialog::on_closeButton_clicked()
{
    accept();
}

void TestResultDialog::on_testTableWidget_doubleClicked(const QModelIndex& index)
{
    const QTableWidgetItem* item = m_table->item(index.row(), index.column());
    if (!item || !m_suite) {
        return;
    }
    // The clicked row may have moved through sorting, so the result comes from the index stored on
    // the item and not from index.row().
    const int r = item->data(kResultRole).toInt();
    const auto test = m_suite->GetResult(r);
    // The suite may hold fewer results than when the table was filled, for example after
    // ClearResults; an index outside its list gives no test and the click does nothing.
    if (!test) {
        return;
    }
    switch (index.column()) {
    case UserStory:
    case Key: {
        const QUrl page = TrackerPage(test->GetSetId());
        if (!OpenUrl(page)) {
            QMessageBox::warning(this, tr("Open User Story"), tr("Unable to open: ") + page.toString(),
                                 QMessageBox::Ok);
        }
        break;
    }
    case PercentPassed:
        // The second number is passed plus failed, the same base as the rate: 2 passed, 1 failed
        // and 4 disabled show "2 / 3".
        ShowInformation(test->GetName(), tr("Total Passed / Total Run Tests:\n%1 / %2")
                                             .arg(test->GetPassedCount())
                                             .arg(test->GetPassedCount() + test->GetFailedCount()));
        break;
    case Passed:
    case Failed:
    case Unimplemented:
    case Disabled:
        // Turns the column into a result status: Passed gives 0, Failed 1, Unimplemented 2 and
        // Disabled 3. This holds only while these four columns are adjacent and in the status
        // order of ServiceUnitTest::GetCaseIds.
        ShowInformation(test->GetName(), test->GetCaseIds(index.column() - Passed));
        break;
    default:
        break;
    }
}

void TestResultDialog::on_testTableWidget_entered(const QModelIndex&) {}

void TestResultDialog::ShowInformation(const QString& title, const QString& text)
{
    QMessageBox::information(this, title, text, QMessageBox::Ok);
}

bool TestResultDialog::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

// The built-in base applies when there is no application object, no settings object or no stored
// value. The path separator is added here, so a configured base should not end in a slash; set id
// TKQ-6320 gives the base followed by "/browse/TKQ-6320".
QUrl TestResultDialog::TrackerPage(const QString& setId)
{
    QString base = QString::fromLatin1(kDefaultTracker);
    if (const KvoApplication* app = KvoApplication::Instance()) {
        if (QSettings* settings = app->GetSettings()) {
            base = settings->value(QStringLiteral("ServiceTests/TrackerUrl"), base).toString();
        }
    }
    return QUrl(base + QStringLiteral("/browse/") + setId);
}

} // namespace kvo
