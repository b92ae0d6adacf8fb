// The texts a window cuts, found as a user sees them: labels, buttons, check boxes, group box
// titles, tabs, header sections and table cells narrower than their text, and none where each has
// its room. The host's style gives group box titles the room their text takes.

#include "YMR_Framework/ClippedTexts.h"
#include "YMR_Framework/HostStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window with one child of its own size, shown and laid out.
template <typename T> std::unique_ptr<QWidget> shown(T* child, QSize size)
{
    auto window = std::make_unique<QWidget>();
    child->setParent(window.get());
    child->setGeometry(QRect(QPoint(0, 0), size));
    window->resize(size);
    window->show();
    QApplication::processEvents();
    return window;
}

TEST(ClippedTexts, ALabelButtonOrCheckBoxNarrowerThanItsTextIsCut)
{
    const int text = QFontMetrics(QApplication::font()).horizontalAdvance("Send notes to group via Fernwave");
    struct Case
    {
        const char* name;
        std::function<QWidget*()> make;
    } cases[] = {
        {"label", [] { return new QLabel("Send notes to group via Fernwave"); }},
        {"button", [] { return new QPushButton("Send notes to group via Fernwave"); }},
        {"check box", [] { return new QCheckBox("Send notes to group via Fernwave"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* narrow = c.make();
        auto window = shown(narrow, QSize(text / 2, 40));
        const QStringList cut = kvo::ClippedTexts::Find(*window);
        ASSERT_EQ(cut.size(), 1) << cut.join("\n").toStdString();
        EXPECT_TRUE(cut[0].contains("\"Send notes to group via Fernwave\"")) << cut[0].toStdString();
        QWidget* wide = c.make();
        EXPECT_EQ(kvo::ClippedTexts::Find(*shown(wide, QSize(text + 80, 40))), QStringList());
    }
}

TEST(ClippedTexts, HeaderSectionsAndCellsShowWhatIsInView)
{
    auto* table = new QTableWidget(1, 2);
    table->setHorizontalHeaderLabels({"Online Last Changed", "Publish Updates"});
    table->setItem(0, 0, new QTableWidgetItem("16 Dec 2026 19:56:59"));
    table->resizeColumnsToContents();
    const int needed = table->columnWidth(0) + table->columnWidth(1) + 2 * table->frameWidth() +
                       table->verticalHeader()->sizeHint().width() + 4;
    EXPECT_EQ(kvo::ClippedTexts::Find(*shown(table, QSize(needed + 40, 120))), QStringList());

    // Too narrow: the second section runs out of view, and a narrow first column elides its cell.
    auto* narrow = new QTableWidget(1, 2);
    narrow->setHorizontalHeaderLabels({"Online Last Changed", "Publish Updates"});
    narrow->setItem(0, 0, new QTableWidgetItem("16 Dec 2026 19:56:59"));
    narrow->resizeColumnsToContents();
    const int first = narrow->columnWidth(0);
    auto window = shown(narrow, QSize(first + narrow->verticalHeader()->sizeHint().width() + 30, 120));
    QStringList cut = kvo::ClippedTexts::Find(*window);
    ASSERT_EQ(cut.size(), 1) << cut.join("\n").toStdString();
    EXPECT_TRUE(cut[0].contains("(section) \"Publish Updates\"")) << cut[0].toStdString();
    narrow->setColumnWidth(0, first / 2);
    QApplication::processEvents();
    cut = kvo::ClippedTexts::Find(*window);
    EXPECT_TRUE(cut.join("\n").contains("(row 0, column 0) \"16 Dec 2026 19:56:59\""))
        << cut.join("\n").toStdString();
    EXPECT_TRUE(cut.join("\n").contains("(section) \"Online Last Changed\"")) << cut.join("\n").toStdString();
}

TEST(ClippedTexts, TabTitlesAndGroupBoxTitlesNeedTheirWidth)
{
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, "Collaborate");
    EXPECT_EQ(kvo::ClippedTexts::Find(*shown(tabs, QSize(400, 100))), QStringList());

    // Fusion draws a title into a rectangle a few pixels narrower than its text: the last letter
    // goes. The host's style gives the title its room.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    auto* box = new QGroupBox("No model or proposal selected");
    box->setStyle(fusion.get());
    new QVBoxLayout(box);
    auto window = shown(box, QSize(480, 100));
    const QStringList cut = kvo::ClippedTexts::Find(*window);
    ASSERT_EQ(cut.size(), 1) << cut.join("\n").toStdString();
    EXPECT_TRUE(cut[0].contains("(title) \"No model or proposal selected\"")) << cut[0].toStdString();
    kvo::HostStyle host;
    box->setStyle(&host);
    EXPECT_EQ(kvo::ClippedTexts::Find(*window), QStringList());
    box->setStyle(nullptr);
}

} // namespace
