#include "service_plugin/Frame/QuillonMonitor.h"
#include "service_plugin/Frame/NetworkModel.h"

#include <QApplication>
#include <QNetworkRequest>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(QuillonMonitor, SwitchesCapturingClearsAndShowsOneExchange)
{
    kvo::NetworkModel model;
    model.SetStartCapturing(true);
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:9/dev/echo")));
    request.setRawHeader("Content-Type", "application/json");
    model.AddRequest(request, QStringLiteral("GET"), R"({"a":"<b>"})");

    kvo::QuillonMonitor monitor;
    EXPECT_EQ(monitor.objectName(), QStringLiteral("QuillonMonitor"));
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Quillon Monitor"));
    auto* start = monitor.findChild<QToolButton*>(QStringLiteral("btnStartCapturing"));
    auto* clear = monitor.findChild<QToolButton*>(QStringLiteral("btnClear"));
    auto* list = monitor.findChild<QTableView*>(QStringLiteral("requestList"));
    ASSERT_TRUE(start && clear && list);
    EXPECT_TRUE(start->isChecked());
    EXPECT_EQ(list->model(), &model);

    // A double click opens the exchange as plain text.
    QString title;
    QString text;
    QTimer::singleShot(0, [&] {
        QWidget* detail = QApplication::activeModalWidget();
        ASSERT_TRUE(detail);
        title = detail->windowTitle();
        text = detail->findChild<QTextEdit*>()->toPlainText();
        detail->close();
    });
    monitor.OnItemDoubleClicked(model.index(0, 0));
    EXPECT_EQ(title, QStringLiteral("https://127.0.0.1:9/dev/echo"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Request Sent At: ")));
    EXPECT_EQ(lines[1], QStringLiteral("Request Header:"));
    EXPECT_EQ(lines[2], QStringLiteral("Content-Type : application/json"));
    EXPECT_EQ(lines[3], QStringLiteral("Request Body:"));
    EXPECT_EQ(lines[4], QStringLiteral(R"({"a":"<b>"})"));
    EXPECT_TRUE(text.contains(QStringLiteral("Response Finished At: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Response Header:\nResponse Body:")));

    start->click();
    EXPECT_FALSE(model.IsCapturing());
    clear->click();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
