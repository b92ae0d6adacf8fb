// A folder's downloads a few at once (RasterDownloadQueue) against nimbra-local: every file whole
// with its date, through libcurl side by side and through the network layer where a request does
// not suit it; retries; the first object that fails for good stops the run and leaves the batch
// with whole files only.

#include "support/NimbraLocal.h"
#include "support/TestSession.h"
#include "support/TextureServer.h"

#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Operations/Http/Raster/OpListRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpPutRasterFile.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

const QString kQueueRoot = QStringLiteral("/store/terrain");
const int kQueueModel = 46;

class RasterDownloadQueueTest : public ymrtest::TextureServer
{
protected:
    void SetUp() override
    {
        TextureServer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(m_dir.isValid());
        m_session = std::make_unique<ymrtest::TestSession>(Ann(), QStringLiteral("admin.ann"));
        m_signedIn = kvo::NetworkSettings::Current();
        // Nine objects of sizes around the transfers' blocks, an empty one among them.
        const QString source = m_dir.filePath("source.files/Resources/TerrainTextures/q");
        QDir().mkpath(source);
        for (int i = 0; i < 9; ++i) {
            QByteArray bytes;
            for (int b = 0; b < (i == 4 ? 0 : 7000 * i + 1); ++b) {
                bytes.append(char('a' + (b * 7 + i) % 26));
            }
            QFile out(source + QStringLiteral("/t%1.dds").arg(i));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.close();
            m_bytes.append(bytes);
            kvo::OpPutRasterFile put;
            put.Initialize(Access(), kQueueRoot, ModelPath(), out.fileName(), nullptr);
            ASSERT_TRUE(put.Execute()) << put.GetErrorMessage().toStdString();
        }
        kvo::OpListRasterFile list;
        list.Initialize(Access(), kQueueRoot, ModelPath() + "/q", QString());
        ASSERT_TRUE(list.Execute());
        for (const kvo::RasterOperation::ContentInfo& entry : list.GetContents()) {
            m_objects.append({entry.Key, entry.LastModified, static_cast<qint64>(entry.Size)});
        }
        ASSERT_EQ(m_objects.size(), 9);
        std::sort(m_objects.begin(), m_objects.end(),
                  [](const auto& a, const auto& b) { return a.key < b.key; });
    }
    void TearDown() override
    {
        kvo::NetworkSettings::SetCurrent(m_settings);
        m_session.reset();
    }

    static QString ModelPath()
    {
        return QStringLiteral("/%1/7/%2").arg(QString::fromLatin1(AccountId())).arg(kQueueModel);
    }
    QString Folder(const QString& model) const
    {
        return m_dir.filePath(model + ".files/Resources/TerrainTextures/q");
    }
    // The texture folder's files (staged ones included).
    QStringList FilesIn(const QString& model) const
    {
        return QDir(Folder(model)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Each object's file whole with its date, for those of index in which.
    void ExpectWhole(const QString& model, const QList<int>& which) const
    {
        for (const int i : which) {
            SCOPED_TRACE(i);
            const QString path = Folder(model) + QStringLiteral("/t%1.dds").arg(i);
            QFile in(path);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            EXPECT_EQ(in.readAll(), m_bytes.at(i));
            EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), m_objects.at(i).timestamp);
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ymrtest::TestSession> m_session;
    QList<QByteArray> m_bytes;
    QVector<kvo::RasterDownloadQueue::Object> m_objects;
    // As before the test, and as the session set them (trusting the test certificate).
    const kvo::NetworkSettings m_settings = kvo::NetworkSettings::Current();
    kvo::NetworkSettings m_signedIn;
};

// Both roads: libcurl side by side, and the network layer for requests it does not take (here
// because SSL errors are to be ignored), at one, three and more transfers at once.
TEST_F(RasterDownloadQueueTest, EveryFileArrivesWholeWithItsDate)
{
    for (const bool layer : {false, true}) {
        for (const int inFlight : {1, 3, 20}) {
            SCOPED_TRACE(
                QStringLiteral("network layer %1, %2 at once").arg(layer).arg(inFlight).toStdString());
            kvo::NetworkSettings settings = m_signedIn;
            if (layer) {
                settings.SetIgnorableSslErrors(kvo::NetworkSettings::TestCertificateErrors());
            }
            kvo::NetworkSettings::SetCurrent(settings);
            const QString model = QStringLiteral("down-%1-%2").arg(layer).arg(inFlight);
            // An old copy is replaced.
            QDir().mkpath(Folder(model));
            QFile old(Folder(model) + "/t3.dds");
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old and other");
            old.close();

            kvo::RasterDownloadQueue queue(Access(), kQueueRoot, m_dir.filePath(model + ".files"));
            queue.SetInFlight(inFlight);
            QList<int> started;
            QList<int> ended;
            queue.Starting = [&](int i) -> QObject* {
                started.append(i);
                return nullptr;
            };
            queue.Ended = [&](int i, bool ok) {
                EXPECT_TRUE(ok);
                ended.append(i);
            };
            kvo::RasterDownloadBatch batch;
            QString why;
            ASSERT_TRUE(queue.Run(m_objects, &batch, 1, &why)) << why.toStdString();
            EXPECT_EQ(started, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
            std::sort(ended.begin(), ended.end());
            EXPECT_EQ(ended, started);
            EXPECT_EQ(batch.Size(), 9);
            ASSERT_TRUE(batch.Commit(&why)) << why.toStdString();
            ExpectWhole(model, {0, 1, 2, 3, 4, 5, 6, 7, 8});
            EXPECT_EQ(FilesIn(model).size(), 9);
        }
    }
}

// Failures of the service: tried again while attempts are left; the first object that fails
// every attempt stops the run, says why, and leaves only whole files in the batch.
TEST_F(RasterDownloadQueueTest, RetriesAndTheFirstLastingFailure)
{
    const struct
    {
        const char* name;
        QJsonObject fault;
        int attempts;
        bool ok;
    } cases[] = {
        {"a refusal, tried again",
         {{"Method", "GET"}, {"Path", kQueueRoot + "*"}, {"Status", 503}, {"Count", 2}},
         3,
         true},
        {"a dropped connection, tried again",
         {{"Method", "GET"}, {"Path", kQueueRoot + "*"}, {"Drop", true}, {"Count", 1}},
         2,
         true},
        // One object's requests (its path filled in below, from the log of the cases before).
        {"a refusal past the attempts", {{"Method", "GET"}, {"Status", 503}, {"Count", 2}}, 2, false},
    };
    for (const bool layer : {false, true}) {
        kvo::NetworkSettings settings = m_signedIn;
        if (layer) {
            settings.SetIgnorableSslErrors(kvo::NetworkSettings::TestCertificateErrors());
        }
        kvo::NetworkSettings::SetCurrent(settings);
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, network layer %2").arg(c.name).arg(layer).toStdString());
            Server().ClearFaults();
            QJsonObject fault = c.fault;
            if (!fault.contains("Path")) {
                for (const QJsonObject& logged : Logged("GET", kQueueRoot)) {
                    if (logged.value("Path").toString().endsWith("/t6.dds")) {
                        fault.insert("Path", logged.value("Path"));
                    }
                }
                ASSERT_TRUE(fault.contains("Path"));
            }
            Server().AddFault(fault);
            const QString model = QStringLiteral("retry-%1-%2").arg(layer).arg(c.name).replace(' ', '-');
            kvo::RasterDownloadQueue queue(Access(), kQueueRoot, m_dir.filePath(model + ".files"));
            QList<int> failed;
            queue.Ended = [&](int i, bool ok) {
                if (!ok) {
                    failed.append(i);
                }
            };
            QString why;
            auto batch = std::make_unique<kvo::RasterDownloadBatch>();
            EXPECT_EQ(queue.Run(m_objects, batch.get(), c.attempts, &why), c.ok) << why.toStdString();
            if (c.ok) {
                EXPECT_TRUE(failed.isEmpty());
                ASSERT_TRUE(batch->Commit(&why)) << why.toStdString();
                ExpectWhole(model, {0, 1, 2, 3, 4, 5, 6, 7, 8});
                continue;
            }
            ASSERT_EQ(failed, QList<int>{6});
            EXPECT_TRUE(why.contains("t6.dds") && why.contains("503")) << why.toStdString();
            // What arrived whole is placed by the commit; the rest is not there, and nothing
            // half-written is left beside the files.
            const int arrived = batch->Size();
            EXPECT_LT(arrived, 9);
            ASSERT_TRUE(batch->Commit(&why)) << why.toStdString();
            batch.reset();
            const QStringList files = FilesIn(model);
            EXPECT_EQ(files.size(), arrived);
            QList<int> placed;
            for (const QString& name : files) {
                ASSERT_TRUE(name.startsWith('t') && name.endsWith(".dds")) << name.toStdString();
                placed.append(name.mid(1, name.size() - 5).toInt());
            }
            EXPECT_FALSE(placed.contains(failed.first()));
            ExpectWhole(model, placed);
        }
    }
    Server().ClearFaults();
}

// A cancel (an exception from Starting or Ended) stops the transfers under way: their partial
// files go, the whole ones stay in the batch, and the exception leaves the run.
TEST_F(RasterDownloadQueueTest, AnExceptionStopsTheTransfersUnderWay)
{
    for (const bool fromEnded : {false, true}) {
        SCOPED_TRACE(fromEnded ? "from Ended" : "from Starting");
        const QString model = fromEnded ? "cancel-ended" : "cancel-starting";
        kvo::RasterDownloadQueue queue(Access(), kQueueRoot, m_dir.filePath(model + ".files"));
        int ended = 0;
        queue.Starting = [&](int i) -> QObject* {
            if (!fromEnded && i == 5) {
                throw std::runtime_error("canceled");
            }
            return nullptr;
        };
        queue.Ended = [&](int, bool) {
            if (fromEnded && ++ended == 2) {
                throw std::runtime_error("canceled");
            }
        };
        auto batch = std::make_unique<kvo::RasterDownloadBatch>();
        QString why;
        EXPECT_THROW(queue.Run(m_objects, batch.get(), 1, &why), std::runtime_error);
        const int arrived = batch->Size();
        EXPECT_GE(arrived, fromEnded ? 2 : 0);
        EXPECT_LE(arrived, 5);
        ASSERT_TRUE(batch->Commit(&why)) << why.toStdString();
        batch.reset();
        EXPECT_EQ(FilesIn(model).size(), arrived);
        for (const QString& name : FilesIn(model)) {
            const int i = name.mid(1, name.size() - 5).toInt();
            EXPECT_LT(i, 5 + (fromEnded ? 3 : 0));
            ExpectWhole(model, {i});
        }
    }
}

} // namespace
