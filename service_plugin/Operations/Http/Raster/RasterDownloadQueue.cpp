#include "service_plugin/Operations/Http/Raster/RasterDownloadQueue.h"

#include "service_plugin/Frame/DirectReplyGroup.h"
#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace kvo {

namespace {

// The download's own message; where it has none (a refusal without a body, a transfer that
// broke off), one that names the file and what the service did.
QString failureOf(const OpGetRasterFile& op, const QString& key)
{
    if (!op.GetErrorMessage().isEmpty()) {
        return op.GetErrorMessage();
    }
    const QString file = op.GetLocalPath().isEmpty() ? key : op.GetLocalPath();
    if (op.GetHttpStatus() > 0) {
        return QCoreApplication::translate("kvo::RasterDownloadQueue",
                                           "Unable to download \"%1\": the service answered %2.")
            .arg(file)
            .arg(op.GetHttpStatus());
    }
    return QCoreApplication::translate("kvo::RasterDownloadQueue",
                                       "Unable to download \"%1\": the service did not answer.")
        .arg(file);
}

} // namespace

RasterDownloadQueue::RasterDownloadQueue(const AccessInfo& access, const QString& storeRoot,
                                         const QString& modelFolder)
    : m_access(access), m_storeRoot(storeRoot), m_modelFolder(modelFolder)
{
}

bool RasterDownloadQueue::Run(const QVector<Object>& objects, RasterDownloadBatch* batch, int attempts,
                              QString* why)
{
    struct Transfer
    {
        std::unique_ptr<OpGetRasterFile> op;
        int tries = 0;
    };
    // Declared before the group: the group, gone first, ends its transfers into living operations.
    std::map<int, Transfer> running;
    QVector<int> ended;
    QEventLoop waitForLayer;
    DirectReplyGroup group;
    int next = 0;
    QString failure;
    bool failed = false;

    // One attempt of a transfer; false when nothing was sent (no signal follows).
    const auto attempt = [&](Transfer& transfer) {
        ++transfer.tries;
        return transfer.op->Start(&group);
    };
    // An attempt that failed: tried again while attempts are left, else the run fails.
    const auto retryOrFail = [&](int i, Transfer& transfer) {
        while (transfer.tries < attempts) {
            if (attempt(transfer)) {
                return;
            }
        }
        failure = failureOf(*transfer.op, objects.at(i).key);
        failed = true;
        running.erase(i);
        if (Ended) {
            Ended(i, false);
        }
    };
    const auto fill = [&] {
        while (!failed && int(running.size()) < m_inFlight && next < objects.size()) {
            const int i = next++;
            QObject* progress = Starting ? Starting(i) : nullptr;
            const Object& object = objects.at(i);
            Transfer& transfer = running[i];
            transfer.op = std::make_unique<OpGetRasterFile>();
            transfer.op->Initialize(m_access, m_storeRoot, object.key, m_modelFolder, object.timestamp,
                                    progress);
            transfer.op->SetExpectedSize(object.size);
            transfer.op->SetBatch(batch);
            QObject::connect(transfer.op.get(), &HttpOperation::OperationFinished, &waitForLayer, [&, i] {
                ended.append(i);
                waitForLayer.quit();
            });
            if (!attempt(transfer)) {
                retryOrFail(i, transfer);
            }
        }
    };
    // Whatever still runs is stopped; its operation drops its partial file.
    const auto stopAll = [&] {
        group.AbortAll();
        for (auto& item : running) {
            if (QNetworkReply* reply = item.second.op->GetRequestHandler().GetReply()) {
                if (!reply->isFinished()) {
                    reply->abort();
                }
            }
        }
    };
    try {
        fill();
        while (!failed && !running.empty()) {
            if (ended.isEmpty()) {
                if (group.Running() > 0) {
                    group.RunUntilOneEnds();
                } else {
                    // Transfers that went through the network layer end in its event loop.
                    waitForLayer.exec(QEventLoop::ExcludeUserInputEvents);
                }
            }
            const QVector<int> done = std::exchange(ended, {});
            for (const int i : done) {
                const auto found = running.find(i);
                if (found == running.end() || failed) {
                    continue;
                }
                Transfer& transfer = found->second;
                if (transfer.op->Terminate()) {
                    running.erase(found);
                    if (Ended) {
                        Ended(i, true);
                    }
                } else {
                    retryOrFail(i, transfer);
                }
            }
            fill();
        }
    } catch (...) {
        stopAll();
        throw;
    }
    if (failed) {
        stopAll();
        if (why) {
            *why = failure;
        }
        return false;
    }
    return true;
}

} // namespace kvo
