#include "service_plugin/Frame/NetworkModel.h"

#include <QAbstractItemModelTester>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using kvo::NetworkModel;

// A finished reply with the status, content type and headers a test gives it.
class CannedReply : public QNetworkReply
{
public:
    CannedReply(int status, const QByteArray& contentType)
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        setRawHeader("Content-Type", contentType);
        setRawHeader("Set-Cookie", "session=abc");
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

QNetworkRequest request(const char* contentType)
{
    QNetworkRequest r(QUrl(QStringLiteral("https://user:secret@127.0.0.1:9/api/x")));
    r.setRawHeader("Content-Type", contentType);
    r.setRawHeader("Authorization", "OAuth oauth_token=\"t\"");
    return r;
}

TEST(NetworkModel, RecordsOnlyWhileCapturing)
{
    NetworkModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(NetworkModel::Instance(), &model);
    EXPECT_EQ(model.AddRequest(request("application/json"), QStringLiteral("GET"), "{}"), -1);
    CannedReply reply(200, "application/json");
    model.AddReply(-1, &reply, "{}");
    EXPECT_EQ(model.rowCount(), 0);

    model.SetStartCapturing(true);
    const int first =
        model.AddRequest(request("application/json"), QStringLiteral("POST"), R"({"token":"t"})");
    const int second = model.AddRequest(request("application/octet-stream"), QStringLiteral("PUT"), "bytes");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 6);
    const QStringList titles{"URL", "Method", "Result", "Sent(Byte)", "Received(Byte)", "Spent(ms)"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles.at(c));
    }
    // Before the reply: no result, no received size, no time spent.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("https://127.0.0.1:9/api/x"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole).toInt(), 13);
    for (int c : {2, 4, 5}) {
        EXPECT_FALSE(model.data(model.index(0, c), Qt::DisplayRole).isValid()) << c;
    }

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    CannedReply bytes(201, "application/octet-stream");
    model.AddReply(second, &bytes, "12345");
    EXPECT_EQ(changed.count(), 1);
    const kvo::NetworkRecord r = model.GetRecord(1);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.receivedBytes, 5);
    EXPECT_TRUE(r.requestBody.isEmpty());
    EXPECT_TRUE(r.responseBody.isEmpty());
    EXPECT_EQ(r.responseHeaders.value("Set-Cookie"), QByteArray("***"));
    EXPECT_EQ(model.GetRecord(0).requestBody, QByteArray(R"({"token":"***"})"));
    EXPECT_EQ(model.GetRecord(0).requestHeaders.value("Authorization"), QByteArray("OAuth ***"));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toInt(), 201);
}

TEST(NetworkModel, ClearDropsRowsAndLateReplies)
{
    NetworkModel model;
    model.SetStartCapturing(true);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.Clear();
    EXPECT_EQ(removed.count(), 0);

    const int old = model.AddRequest(request("text/plain"), QStringLiteral("GET"), "a");
    model.Clear();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    const int fresh = model.AddRequest(request("text/plain"), QStringLiteral("GET"), "b");
    EXPECT_GT(fresh, old);
    CannedReply reply(200, "text/plain");
    model.AddReply(old, &reply, "late");
    EXPECT_EQ(model.GetRecord(0).status, -1);
    model.AddReply(fresh, &reply, "ok");
    EXPECT_EQ(model.GetRecord(0).responseBody, QByteArray("ok"));
}

TEST(NetworkModel, RequestsFromWorkerThreadsBecomeRowsOnTheModelThread)
{
    NetworkModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetStartCapturing(true);
    model.AddRequest(request("text/plain"), QStringLiteral("GET"), "main");

    QList<int> numbers;
    QThread* worker = QThread::create([&] {
        CannedReply reply(200, "text/plain");
        for (int i = 0; i < 20; ++i) {
            const int n =
                model.AddRequest(request("text/plain"), QStringLiteral("POST"), QByteArray::number(i));
            model.AddReply(n, &reply, "done");
            numbers.append(n);
        }
    });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    QTest::qWait(50);

    ASSERT_EQ(model.rowCount(), 21);
    for (int i = 0; i < 20; ++i) {
        const kvo::NetworkRecord r = model.GetRecord(i + 1);
        EXPECT_EQ(r.number, numbers.at(i));
        EXPECT_EQ(r.requestBody, QByteArray::number(i));
        EXPECT_EQ(r.status, 200);
    }
}

} // namespace
