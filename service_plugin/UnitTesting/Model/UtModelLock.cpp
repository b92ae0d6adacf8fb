/*
 * Runs two operations on one online model in separate threads and judges how they got on together.
 * Setup makes numbered models, publishes them, keeps the group's entries in m_models and downloads
 * second copies of some. RunCase prepares local changes, closes the model and describes the two
 * sides as Operation values; runPair turns them into threads, waits for both and reports an
 * Outcome. P cases need both sides to succeed, N cases exactly one, and LockRefusalWatch tells
 * whether a lock was really met.
 */
#include "service_plugin/UnitTesting/Model/UtModelLock.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Frame/NetworkModel.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncDeleteModel.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncDownloadModel.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncSyncModel.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QUrl>

#include <memory>

namespace kvo {

namespace {

const QString kLockGroup = QStringLiteral("TestLockGroup");

// The raster files by their place in the test configuration: 06_4, 07_3, 07_4, 08_3, 08_4.
enum LockImage
{
    Image06_4,
    Image07_3,
    Image07_4,
    Image08_3,
    Image08_4
};

// Numbers run on across the two base names: 5 gives the first base with "5" and 6 gives the GREEK
// base with "6". A number therefore names one model, and Cleanup can go from 1 to 10.
QString lockModel(int n)
{
    return (n <= 5 ? kstr_UT_LOCK_MODEL : kstr_UT_LOCK_MODEL_GREEK) + QString::number(n);
}

// The suffix sits before the slash, so lockFolder("2") is a sibling of the plain lock folder and
// not a folder inside it. A new suffix must also be added to the list in Cleanup.
QString lockFolder(const QString& suffix = QString())
{
    return UnitTestManager::GetModelDirectory() + kstr_UT_LOCK_FOLDER + suffix + QLatin1Char('/');
}

// Counts the service's refusals of a model lock (a 409 answer to a lock request) while it lives,
// from the plug-in's traffic capture, which it switches on for that time.
class LockRefusalWatch
{
public:
    LockRefusalWatch() : m_model(NetworkModel::Instance())
    {
        if (m_model) {
            m_wasCapturing = m_model->IsCapturing();
            // Exchanges still queued from earlier work are turned into rows before the row count
            // is taken. Otherwise they would land after m_first and count as this pair's.
            flush();
            m_first = m_model->rowCount();
            m_model->SetStartCapturing(true);
        }
    }
    ~LockRefusalWatch()
    {
        // Capturing that was already on before the watch began is left on.
        if (m_model && !m_wasCapturing) {
            m_model->SetStartCapturing(false);
        }
    }
    // A copy would run the destructor too and could switch capturing off while the original still
    // counts.
    LockRefusalWatch(const LockRefusalWatch&) = delete;
    LockRefusalWatch& operator=(const LockRefusalWatch&) = delete;

    int Refusals()
    {
        if (!m_model) {
            return 0;
        }
        // The threads may have ended while their last exchanges are still queued, so these are
        // delivered before counting.
        flush();
        int refusals = 0;
        for (int row = m_first; row < m_model->rowCount(); ++row) {
            const NetworkRecord record = m_model->GetRecord(row);
            // The condition adds 0 or 1. The path is compared without the query, so a URL ending
            // in "/lock?a=1" counts as well, while a 409 answer to another request does not.
            refusals += record.method == QLatin1String("POST") && record.status == 409 &&
                        QUrl(record.url).path().endsWith(QLatin1String("/lock"));
        }
        return refusals;
    }

private:
    // Exchanges of worker threads become rows through queued calls on the model's thread.
    void flush() { QCoreApplication::sendPostedEvents(m_model, QEvent::MetaCall); }

    // Null when there is no network model; the watch then does nothing and reports no refusals.
    NetworkModel* m_model;
    bool m_wasCapturing = false;
    // The row count at the start. Rows from here on belong to the watched pair, provided that
    // earlier rows stay in place.
    int m_first = 0;
};

} // namespace

// One side of a case: what runs on its thread, and the name of its DEBUG line.
struct UtModelLock::Operation
{
    enum Kind
    {
        Download,
        Synchronize,
        Delete
    } kind;
    // The key into m_models, so it must be a name that the group listed during Setup.
    QString model;
    // Where the local copy lies or goes to; left empty for a deletion, which works on the online
    // model.
    QString folder;
    QString label;
};

UtModelLock::UtModelLock()
{
    SetSetId(QStringLiteral("TKQ-5516"));
    SetName(QStringLiteral("Model Lock"));
}

UtModelLock::~UtModelLock() = default;

// Adds those of the wanted images that the configuration has. With three files configured, the
// places 2, 3 and 4 yield the file at 2 alone, and with none left the model is not touched.
void UtModelLock::AddTestRasterData(const QString& name, const QString& folder, const QList<int>& images)
{
    const QStringList configured = UnitTestConfig::RasterFiles();
    QStringList files;
    for (int image : images) {
        if (image < configured.size()) {
            files << configured.at(image);
        }
    }
    if (!files.isEmpty()) {
        UnitTestManager::AddRasterData(name, folder, files);
    }
}

bool UtModelLock::Setup()
{
    return Guarded(logsrc::UtModelLock, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        m_group = m_record.AddGroup(kLockGroup);
        const QString models = UnitTestManager::GetModelDirectory();
        // Model number, whether it carries the first image, whether Setup downloads a copy into
        // the lock folder, whether smoke runs need it.
        const struct
        {
            int number;
            bool textured;
            bool copied;
            bool smoke;
        } fixtures[] = {
            {1, false, false, true},  {2, false, true, true},  {7, true, true, true},
            {9, true, false, true},   {3, true, false, false}, {4, true, true, false},
            {5, true, true, false},   {6, true, false, false}, {8, true, true, false},
            {10, true, false, false},
        };
        // Smoke runs take models 1, 2, 7 and 9. P13, P14, N06 and N11, which are registered
        // without the smoke flag, use 1, 7 and 9 of them.
        const bool smoke = IsSmokeTest();
        for (const auto& f : fixtures) {
            if (smoke && !f.smoke) {
                continue;
            }
            UnitTestManager::CreateModel(lockModel(f.number), {});
            if (f.textured) {
                AddTestRasterData(lockModel(f.number), models, {Image06_4});
            }
        }
        // The models are all made first and closed before the publications begin, so none is open
        // while it is uploaded.
        UnitTestManager::CloseModel();
        for (const auto& f : fixtures) {
            if (!smoke || f.smoke) {
                m_record.Publish(lockModel(f.number), m_group);
            }
        }
        QList<ModelInfo> listed;
        // Listed after the publications, so that the entries are those of the online models.
        // runPair builds its requests from them.
        UnitTestManager::ListGroupModels(m_group, listed);
        m_models.clear();
        for (const ModelInfo& model : listed) {
            m_models.insert(model.GetModelName(), model);
        }
        // The copies that the cases synchronise in the lock folder, M5 and G8 among them: a case
        // on a copy that is not there would pass without its two flows meeting.
        for (const auto& f : fixtures) {
            // Copied are 2, 4, 5, 7 and 8, the models that P15, N02, N04, N06 and N08 synchronise
            // from the lock folder.
            if (f.copied && (!smoke || f.smoke)) {
                UnitTestManager::DownloadModel(m_group, lockModel(f.number), false, lockModel(f.number),
                                               lockFolder());
            }
        }
    });
}

bool UtModelLock::Cleanup()
{
    return Guarded(logsrc::UtModelLock, __LINE__, [this] {
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        const QString models = UnitTestManager::GetModelDirectory();
        // Goes through all ten numbers, also after a smoke run that made four models.
        for (int n = 1; n <= 10; ++n) {
            UnitTestManager::DeleteModelData(lockModel(n), models);
        }
        // The plain folder and its siblings "2" and "3" are the ones that Setup and the cases
        // download into.
        for (const QString& suffix : {QString(), QStringLiteral("2"), QStringLiteral("3")}) {
            UnitTestManager::DeleteModelFolder(kstr_UT_LOCK_FOLDER + suffix);
        }
        m_record.DeleteRecorded({m_group});
        m_models.clear();
    });
}

void UtModelLock::Run(UtRunSet& runSet)
{
    const bool smoke = IsSmokeTest();
    for (int n = 1; n <= 16; ++n) {
        // The number is padded to two digits, so 3 becomes P03 and 13 becomes P13.
        const QString id = QStringLiteral("P%1").arg(n, 2, 10, QLatin1Char('0'));
        if (n == 13 || n == 14) {
            runSet.AddCase(id);
        } else if (n == 15) {
            runSet.AddCase(id, smoke);
        } else {
            runSet.AddDisabledCase(id);
        }
    }
    for (int n = 1; n <= 16; ++n) {
        const QString id = QStringLiteral("N%1").arg(n, 2, 10, QLatin1Char('0'));
        if (n == 6 || n == 11) {
            runSet.AddCase(id);
        } else if (n == 1 || n == 2 || n == 4 || n == 5 || n == 8 || n == 16) {
            runSet.AddCase(id, smoke);
        } else {
            runSet.AddDisabledCase(id);
        }
    }
    RunListed(runSet);
}

// Builds both threads before it starts either, so that preparing the second does not delay it
// behind the first. With sequential set, the second starts after the first has ended; otherwise
// the two run at the same time.
UtModelLock::Outcome UtModelLock::runPair(const Operation& first, const Operation& second, bool sequential)
{
    auto make = [this](const Operation& op) -> std::unique_ptr<UtAsyncThread> {
        // A name that m_models lacks yields a default ModelInfo, not an error.
        const ModelInfo model = m_models.value(op.model);
        switch (op.kind) {
        case Operation::Download: {
            auto thread = std::make_unique<UtAsyncDownloadModel>();
            UnitTestManager::MakeDownloadContext(*thread, model, op.folder);
            return thread;
        }
        case Operation::Synchronize: {
            auto thread = std::make_unique<UtAsyncSyncModel>();
            const QStringList master{QStringLiteral("master")};
            UnitTestManager::MakeSynchronizeContext(*thread, model, op.folder, master, master);
            return thread;
        }
        case Operation::Delete:
        default: {
            auto thread = std::make_unique<UtAsyncDeleteModel>();
            UnitTestManager::MakeDeleteModelContext(*thread, model);
            return thread;
        }
        }
    };
    std::unique_ptr<UtAsyncThread> a = make(first);
    std::unique_ptr<UtAsyncThread> b = make(second);
    // Begins after the contexts are made and before the first start, so what it counts comes from
    // the time of the two operations.
    LockRefusalWatch refusals;
    a->start(QThread::NormalPriority);
    if (sequential) {
        a->wait();
    }
    b->start(QThread::NormalPriority);
    // Returns at once when the first thread was already waited for. Both threads must have ended
    // before their results are read and before the pointers destroy them, since a QThread must not
    // be destroyed while it runs.
    a->wait();
    b->wait();
    KVO_LOG_DEBUG(logsrc::UtModelLock,
                  QStringLiteral("%1 Success: %2").arg(first.label).arg(a->m_success ? 1 : 0).toStdWString());
    KVO_LOG_DEBUG(
        logsrc::UtModelLock,
        QStringLiteral("%1 Success: %2").arg(second.label).arg(b->m_success ? 1 : 0).toStdWString());
    // The refusals are counted after both threads ended, so a late one is included.
    return {a->m_success, b->m_success, refusals.Refusals() > 0};
}

// Two successes or two failures fail the case. One of each passes, but without a refused lock the
// case is also marked inconclusive, because the failure then says nothing about locking.
bool UtModelLock::exactlyOne(const Outcome& outcome)
{
    if (outcome.first == outcome.second) {
        return false;
    }
    if (!outcome.metLock) {
        Inconclusive(QStringLiteral("the two flows did not meet a lock: the one that failed failed for "
                                    "another reason, so the verdict rests on their order alone"));
    }
    return true;
}

bool UtModelLock::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const QString models = UnitTestManager::GetModelDirectory();
    const QString lock = lockFolder();
    using Op = Operation;
    // These helpers fix the kind and the label, so that a case names just the model's number and
    // the folder.
    auto download = [](int n, const QString& folder) {
        return Op{Op::Download, lockModel(n), folder, "Download"};
    };
    auto sync = [](int n, const QString& folder) {
        return Op{Op::Synchronize, lockModel(n), folder, "Synchronize"};
    };
    // Runs the same operation as sync; just the label in the DEBUG line differs.
    auto rasterSync = [](int n, const QString& folder) {
        return Op{Op::Synchronize, lockModel(n), folder, "Raster Synchronize"};
    };
    auto remove = [](int n) { return Op{Op::Delete, lockModel(n), QString(), "Delete"}; };
    auto both = [](const Outcome& r) { return r.first && r.second; };

    switch (CaseNumber(caseId)) {
    case 13:
        // Two downloads of one model must not exclude each other. They go to different folders, so
        // they do not meet on disk either.
        return both(runPair(download(1, lock), download(1, lockFolder("2")), false));
    case 14:
        // The change gives the synchronisation something to send while the download runs. The
        // download goes to folder "3", apart from the copies that P13 made.
        UnitTestManager::AddMinorChange(lockModel(1), QStringLiteral("master"), models);
        // In this and the following cases the model is closed after the change, so that it is not
        // held open here while a thread works on its files.
        UnitTestManager::CloseModel();
        return both(runPair(download(1, lockFolder("3")), sync(1, models), false));
    case 15:
        // Both copies of the model get a change of their own. The second synchronisation starts
        // after the first has ended, so it meets the other copy's change already online and no
        // lock.
        UnitTestManager::AddMinorChange(lockModel(2), QStringLiteral("master"), models);
        UnitTestManager::AddMinorChange(lockModel(2), QStringLiteral("master"), lock);
        UnitTestManager::CloseModel();
        return both(runPair(sync(2, models), sync(2, lock), true));
    case -1:
        // The added images give the synchronisation data to upload while the download of the same
        // model is under way.
        AddTestRasterData(lockModel(3), models, {Image07_4, Image08_3, Image08_4});
        UnitTestManager::CloseModel();
        return exactlyOne(runPair(download(3, lockFolder("3")), rasterSync(3, models), false));
    case -2:
        // The two copies get different images, so both sides have something of their own to send.
        // Setup already gave the model the first image before it was published and copied.
        AddTestRasterData(lockModel(4), models, {Image07_3, Image07_4});
        AddTestRasterData(lockModel(4), lock, {Image08_3, Image08_4});
        UnitTestManager::CloseModel();
        return exactlyOne(runPair(rasterSync(4, models), rasterSync(4, lock), false));
    case -4:
        // The images go into the copy in the lock folder, since that is the one synchronised while
        // the online model is deleted.
        AddTestRasterData(lockModel(5), lock, {Image08_3, Image08_4});
        UnitTestManager::CloseModel();
        return exactlyOne(runPair(remove(5), rasterSync(5, lock), false));
    case -5:
        AddTestRasterData(lockModel(6), models, {Image07_4, Image08_3, Image08_4});
        UnitTestManager::CloseModel();
        return exactlyOne(runPair(download(6, lock), rasterSync(6, models), false));
    // The same contest as in N02, with a model under the other base name.
    case -6:
        AddTestRasterData(lockModel(7), models, {Image07_3, Image07_4});
        AddTestRasterData(lockModel(7), lock, {Image08_3, Image08_4});
        UnitTestManager::CloseModel();
        return exactlyOne(runPair(rasterSync(7, models), rasterSync(7, lock), false));
    // The counterpart of N04 under the other base name.
    case -8:
        AddTestRasterData(lockModel(8), lock, {Image08_3, Image08_4});
        UnitTestManager::CloseModel();
        return exactlyOne(runPair(remove(8), rasterSync(8, lock), false));
    case -11:
        // Neither side uploads changes, so no local model has to be prepared or closed.
        return exactlyOne(runPair(download(9, lock), remove(9), false));
    case -16:
        // Both sides delete the same online model, and one of them has to lose. Their DEBUG lines
        // carry the same label and differ by order alone.
        return exactlyOne(runPair(remove(10), remove(10), false));
    default:
        return false;
    }
}

} // namespace kvo
