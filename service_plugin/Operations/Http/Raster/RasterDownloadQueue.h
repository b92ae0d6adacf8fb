#pragma once
// Downloads of many objects into one RasterDownloadBatch with a few transfers at once, each on a
// connection of its own (DirectReplyGroup): one transfer at a time left the connection idle while
// the service looked each object up and while each file was written, so the time per file was the
// sum of both sides' (2,000 files of 100 KB: 1.0-1.7x a serial curl). Each object is an
// OpGetRasterFile with the batch, as a lone download into the batch is; files reach the batch in
// the order their transfers end.
//
// The first object that fails every attempt stops the run: transfers under way are stopped and
// their partial files dropped; the files that arrived whole are in the batch, for the caller to
// commit or drop. Belongs to the calling thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

namespace kvo {

class RasterDownloadBatch;

class YMR_SERVICE_EXPORT RasterDownloadQueue
{
public:
    struct Object
    {
        QString key;
        // The object's store date, given to its file; invalid: none.
        QDateTime timestamp;
        // As the store listed it (a longer reply is stopped); 0: unknown.
        qint64 size = 0;
    };

    // Transfers at once: the service answers the next while this side writes the last; more
    // connections gained nothing against nimbra-local on four cores.
    static constexpr int DefaultInFlight = 3;

    // modelFolder: the model's files folder, as OpGetRasterFile takes it.
    RasterDownloadQueue(const AccessInfo& access, const QString& storeRoot, const QString& modelFolder);

    // At least 1 (one transfer at a time).
    void SetInFlight(int count) { m_inFlight = count < 1 ? 1 : count; }

    // Called before object i's first attempt. May throw to stop the run (a cancel): transfers
    // under way are stopped, and the exception leaves Run. Returns the receiver of the transfer's
    // progress (a slot Update(qint64, qint64)), or null; it may go before Run returns.
    std::function<QObject*(int i)> Starting;
    // Called once object i's file is in the batch (ok), or once it failed every attempt (the
    // run's failure); not for transfers stopped by a failure or an exception. May throw as
    // Starting may.
    std::function<void(int i, bool ok)> Ended;

    // Downloads every object into batch, each tried up to attempts times. False with why (the
    // failed download's message, or one naming the file and the service's answer where the
    // download has none) at the first object that failed every attempt.
    bool Run(const QVector<Object>& objects, RasterDownloadBatch* batch, int attempts, QString* why);

private:
    AccessInfo m_access;
    QString m_storeRoot;
    QString m_modelFolder;
    int m_inFlight = DefaultInFlight;
};

} // namespace kvo
