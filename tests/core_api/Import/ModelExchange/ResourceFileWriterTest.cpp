// The writer of an import's model files on a thread of its own: files handed over in batches,
// buffers reused for the next files, failures in order, and the file system flushed along the
// way.

#include "core_api/Import/ModelExchange/ResourceFileWriter.h"

#include "YMR_Core/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using kvo::api::ResourceFileWriter;

namespace {

std::string readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// Bytes of a file: its size, every byte marked by the file's number.
std::vector<uint8_t> bytesOf(size_t size, int mark)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(mark * 31 + i);
    }
    return bytes;
}

struct FlushEvery
{
    size_t files, bytes;
};

class ResourceFileWriting : public ::testing::TestWithParam<FlushEvery>
{
protected:
    void SetUp() override { ResourceFileWriter::SetFlushEvery(GetParam().files, GetParam().bytes); }
    void TearDown() override { ResourceFileWriter::SetFlushEvery(1000, size_t(16) << 20); }

    QTemporaryDir dir;
    std::wstring path(const std::string& name) const
    {
        return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdWString();
    }
};

} // namespace

// Files of many sizes (empty, small, past a batch's bytes, past the whole queue) in more batches
// than one, small ones after large ones on reused buffers, and one path queued twice: each file
// holds exactly its last bytes, seen by drain before the writer finishes.
TEST_P(ResourceFileWriting, EveryFileHoldsExactlyItsLastBytes)
{
    ASSERT_TRUE(dir.isValid());
    std::map<std::string, std::vector<uint8_t>> expected;
    ResourceFileWriter writer;
    auto put = [&](const std::string& name, std::vector<uint8_t> bytes) {
        writer.write(path(name), kvo::U2W(name), bytes.data(), bytes.size());
        expected[name] = std::move(bytes);
    };
    put("empty.sff", {});
    put("large.sff", bytesOf(size_t(6) << 20, 1));
    for (int i = 0; i < 300; ++i) {
        const size_t size = i % 50 == 0 ? size_t(300) << 10 : 1 + static_cast<size_t>((i * 7919) % 5000);
        put("m" + std::to_string(i) + ".sff", bytesOf(size, i + 2));
    }
    put("m7.sff", bytesOf(11, 999)); // queued again: the later bytes win
    writer.drain();
    for (const auto& [name, bytes] : expected) {
        EXPECT_EQ(readAll(QDir(dir.path()).filePath(QString::fromStdString(name))),
                  std::string(bytes.begin(), bytes.end()))
            << name;
    }
    EXPECT_TRUE(writer.finish().empty());
}

// A file the system refuses is named with its reason, in the order queued; the others are
// written, and a second finish answers the same.
TEST_P(ResourceFileWriting, RefusedFilesAreNamedInOrderAndTheOthersWritten)
{
    ASSERT_TRUE(dir.isValid());
    ResourceFileWriter writer;
    const std::vector<uint8_t> bytes = bytesOf(100, 3);
    std::vector<std::wstring> refused;
    for (int i = 0; i < 150; ++i) {
        const bool bad = i % 40 == 5;
        const std::string name = (bad ? "missing/" : "") + std::string("f") + std::to_string(i) + ".sff";
        writer.write(path(name), kvo::U2W(name), bytes.data(), bytes.size());
        if (bad) {
            refused.push_back(L"'" + kvo::U2W(name) + L"' (No such file or directory)");
        }
    }
    const std::vector<std::wstring> failures = writer.finish();
    EXPECT_EQ(failures, refused);
    EXPECT_EQ(writer.finish(), failures);
    EXPECT_EQ(readAll(QDir(dir.path()).filePath(QStringLiteral("f149.sff"))),
              std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 150 - static_cast<int>(refused.size()));
}

// Files of several folders, queued in turns, each land in their own folder; a folder missing at
// first and made later takes the files queued after it was made.
TEST_P(ResourceFileWriting, FilesOfSeveralFoldersLandInTheirOwn)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
    ResourceFileWriter writer;
    const std::vector<uint8_t> bytes = bytesOf(300, 5);
    for (int i = 0; i < 90; ++i) {
        const std::string name = std::string(i % 3 == 0   ? "a/"
                                             : i % 3 == 1 ? "b/"
                                                          : "later/") +
                                 "f" + std::to_string(i) + ".sff";
        writer.write(path(name), kvo::U2W(name), bytes.data(), bytes.size());
    }
    writer.drain();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("later")));
    for (int i = 90; i < 120; ++i) {
        const std::string name = (i % 2 ? "later/f" : "a/f") + std::to_string(i) + ".sff";
        writer.write(path(name), kvo::U2W(name), bytes.data(), bytes.size());
    }
    const std::vector<std::wstring> failures = writer.finish();
    EXPECT_EQ(failures.size(), 30u);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("a"))).entryList(QDir::Files).size(), 30 + 15);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("b"))).entryList(QDir::Files).size(), 30);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("later"))).entryList(QDir::Files).size(), 15);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("b/f88.sff"))), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("later/f119.sff"))),
              std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

// A writer destroyed with files still queued writes them first; with flushes asked for all
// the time, none outlives it.
TEST_P(ResourceFileWriting, DestroyedWithFilesQueuedWritesThemFirst)
{
    ASSERT_TRUE(dir.isValid());
    const std::vector<uint8_t> bytes = bytesOf(2000, 4);
    {
        ResourceFileWriter writer;
        for (int i = 0; i < 500; ++i) {
            const std::string name = "q" + std::to_string(i) + ".sff";
            writer.write(path(name), kvo::U2W(name), bytes.data(), bytes.size());
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 500);
    EXPECT_EQ(readAll(QDir(dir.path()).filePath(QStringLiteral("q499.sff"))),
              std::string(bytes.begin(), bytes.end()));
}

// By default (no flush along the way at these sizes), and with a flush asked
// for after every file.
INSTANTIATE_TEST_SUITE_P(Flushes, ResourceFileWriting,
                         ::testing::Values(FlushEvery{1000, size_t(16) << 20}, FlushEvery{1, 1}),
                         [](const ::testing::TestParamInfo<FlushEvery>& info) {
                             return info.param.files == 1 ? std::string("FlushAfterEveryFile")
                                                          : std::string("DefaultFlushes");
                         });
