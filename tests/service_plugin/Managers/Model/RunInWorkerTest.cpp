// Model flows on the pool while the caller waits: results come back, failures come back as
// results (never as exceptions), and the waiting thread keeps serving queued calls (questions).

#include "service_plugin/Managers/Model/RunInWorker.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/ServiceOperationResult.h"
#include "service_plugin/Widgets/AsynchronousPrompt.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A flow's worker function as the flows write it: every failure caught into the result.
kvo::ServiceOperationResult flow(const std::function<void()>& steps)
{
    kvo::ServiceOperationResult result;
    try {
        steps();
    } catch (...) {
        const auto e = kvo::ServiceException::Capture(L"Test", __LINE__);
        result.code = e->GetErrorCode();
        result.message = QString::fromStdWString(e->message());
    }
    return result;
}

TEST(RunInWorker, FlowsReportTheirOutcomeAsResults)
{
    const struct
    {
        const char* name;
        std::function<void()> steps;
        int code;
        QString message;
    } cases[] = {
        {"success", [] {}, 0, QString()},
        {"standard exception", [] { throw std::runtime_error("disk full"); }, kvo::SEC_STD_EXCEPTION,
         "disk full"},
        {"canceled",
         [] { throw kvo::ServiceException(L"T", 1, kvo::SEC_CANCELED, L"The operation has been canceled."); },
         kvo::SEC_CANCELED, "The operation has been canceled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto steps = c.steps;
        Qt::HANDLE worker = nullptr;
        const kvo::ServiceOperationResult result = kvo::runInWorkerAndWait<kvo::ServiceOperationResult>(
            [&worker, steps] {
                worker = QThread::currentThreadId();
                return flow(steps);
            },
            QString());
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        EXPECT_NE(worker, QThread::currentThreadId());
    }
}

TEST(RunInWorker, TheWaitingThreadAnswersQuestionsAndServesEvents)
{
    kvo::AsynchronousPrompt prompt;
    bool timerFired = false;
    QTimer::singleShot(10, [&timerFired] { timerFired = true; });
    const int answer = kvo::runInWorkerAndWait<int>(
        [&prompt] {
            QThread::msleep(100);
            // Nobody at a screen here: Yes without asking.
            return prompt.ShowPrompt(QStringLiteral("Download"), QStringLiteral("Replace it?"));
        },
        QString());
    EXPECT_EQ(answer, QMessageBox::Yes);
    EXPECT_TRUE(timerFired);
}

} // namespace
