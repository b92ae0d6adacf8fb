// The worker helpers: a question from a worker while the GUI thread waits, and a flow whose
// exception becomes its result.

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/AsynchronousPrompt.h"
#include "service_plugin/Utils/WorkerRunner.h"

#include "YMR_Framework/Async.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(AsynchronousPrompt, AWorkerAsksWhileTheGuiThreadWaits)
{
    kvo::AsynchronousPrompt prompt;
    int answer = 0;

    // No host, or a host without user interaction: Yes without a dialog.
    kvo::Async::Watch(
        [&] { answer = prompt.ShowPrompt(QStringLiteral("Replace"), QStringLiteral("Replace?")); },
        QStringLiteral("Downloading"));
    EXPECT_EQ(answer, QMessageBox::Yes);
    kvo::KvoApplication app;
    app.SetInteractive(false);
    kvo::Async::Watch(
        [&] { answer = prompt.ShowPrompt(QStringLiteral("Replace"), QStringLiteral("Replace?")); },
        QStringLiteral("Downloading"));
    EXPECT_EQ(answer, QMessageBox::Yes);

    // Interactive: the question shows on the GUI thread; the user answers No.
    app.SetInteractive(true);
    QString asked;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&asked] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (box->isVisible()) {
                    asked = box->text();
                    box->button(QMessageBox::No)->click();
                }
            }
        }
    });
    answerer.start(20);
    kvo::Async::Watch(
        [&] { answer = prompt.ShowPrompt(QStringLiteral("Replace"), QStringLiteral("Replace the model?")); },
        QStringLiteral("Downloading"));
    answerer.stop();
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(asked, "Replace the model?");
}

TEST(WorkerRunner, TheFlowsResultOrItsFailureComesBack)
{
    kvo::ServiceOperationResult result;
    kvo::runInWorkerAndWait(
        result,
        [] {
            return kvo::ServiceOperationResult{0x108, QStringLiteral("canceled")};
        },
        QStringLiteral("Sync"));
    EXPECT_EQ(result.code, 0x108);
    EXPECT_EQ(result.message, "canceled");

    kvo::runInWorkerAndWait(
        result,
        []() -> kvo::ServiceOperationResult {
            throw kvo::ServiceException(L"test", 1, kvo::SEC_MODEL_LOCKED, L"locked by ben");
        },
        QString());
    EXPECT_EQ(result.code, 0xC00);
    EXPECT_EQ(result.message, "locked by ben");

    kvo::runInWorkerAndWait(
        result, []() -> kvo::ServiceOperationResult { throw std::runtime_error("disk full"); }, QString());
    EXPECT_EQ(result.code, 0x200);
    EXPECT_EQ(result.message, "disk full");
}

} // namespace
