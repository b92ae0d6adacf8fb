// Objects read by one git program while the caller works on the first ones: each handed over once,
// in the order asked for, whatever their size and however far the caller lags; a missing object
// ends the stream there with its id named; a stream dropped early ends git without waiting for it.
#include "support/ModelCopy.h"

#include "YMR_Git/BlobStream.h"
#include "YMR_Git/GitProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BlobStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ymrtest::runGit(dir.path(), {"init", "-q"});
    }

    // Writes the contents as blobs into one pack (thousands of loose objects take git seconds);
    // their ids.
    std::vector<std::string> blobs(const std::vector<std::string>& contents)
    {
        QByteArray input;
        for (size_t i = 0; i < contents.size(); ++i) {
            input += "blob\nmark :" + QByteArray::number(qulonglong(i + 1)) + "\ndata " +
                     QByteArray::number(qulonglong(contents[i].size())) + '\n' +
                     QByteArray::fromStdString(contents[i]) + '\n';
        }
        const QString marks = dir.filePath(QStringLiteral("marks-%1").arg(++m_packs));
        const kvo::GitResult r =
            kvo::GitProcess::Run(dir.path(), {"fast-import", "--quiet", "--export-marks=" + marks}, input);
        EXPECT_TRUE(r.Ok()) << r.ErrorText().toStdString();
        QFile file(marks);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // ":<mark> <id>" a line, in no set order.
        std::vector<std::string> ids(contents.size());
        for (const QByteArray& line : file.readAll().trimmed().split('\n')) {
            const size_t mark = line.mid(1, line.indexOf(' ') - 1).toULongLong();
            if (mark >= 1 && mark <= ids.size()) {
                ids[mark - 1] = line.mid(line.indexOf(' ') + 1).toStdString();
            }
        }
        for (const std::string& id : ids) {
            EXPECT_EQ(id.size(), 40u);
        }
        return ids;
    }
    std::string blob(const std::string& content) { return blobs({content}).front(); }

    QTemporaryDir dir;
    int m_packs = 0;
};

TEST_F(BlobStreamTest, HandsEveryObjectOverInOrderWhateverItsSizeAndTheCallersPace)
{
    // Empty, spanning many of git's writes, holding line breaks and the answer format's own words,
    // and asked for twice.
    std::vector<std::string> contents{"", std::string(300000, 'x') + "\n", "a\nb 3\n", "missing\n"};
    for (int i = 0; i < 3000; ++i) {
        contents.push_back("row " + std::to_string(i) + "\n");
    }
    contents.push_back(contents[1]);
    const std::vector<std::string> ids = blobs(contents);
    for (const size_t held : {size_t(1), size_t(7), kvo::BlobStream::kHeld}) {
        kvo::BlobStream stream(dir.path(), ids, held);
        for (size_t i = 0; i < contents.size(); ++i) {
            std::string content;
            std::string error;
            ASSERT_TRUE(stream.Next(content, error)) << "held " << held << ", object " << i << ": " << error;
            ASSERT_EQ(content, contents[i]) << "held " << held << ", object " << i;
        }
        std::string content;
        std::string error;
        EXPECT_FALSE(stream.Next(content, error));
        EXPECT_EQ(error, "every object was read already");
    }
}

TEST_F(BlobStreamTest, AMissingObjectEndsTheStreamThereAndIsNamed)
{
    const std::string missing = "0123456789abcdef0123456789abcdef01234567";
    const std::vector<std::string> ids{blob("one\n"), blob("two\n"), missing, blob("three\n")};
    kvo::BlobStream stream(dir.path(), ids, 1);
    std::string content;
    std::string error;
    ASSERT_TRUE(stream.Next(content, error)) << error;
    EXPECT_EQ(content, "one\n");
    ASSERT_TRUE(stream.Next(content, error)) << error;
    EXPECT_EQ(content, "two\n");
    EXPECT_FALSE(stream.Next(content, error));
    EXPECT_EQ(error, "object " + missing + " cannot be read");
    EXPECT_FALSE(stream.Next(content, error)) << "nothing after the failure";

    // A name git cannot take as one request, and a repository git cannot read.
    kvo::BlobStream broken(dir.path(), {blob("one\n"), "two\nlines"});
    EXPECT_FALSE(broken.Next(content, error));
    EXPECT_EQ(error, "not an object name: two\nlines");
    kvo::BlobStream nowhere(dir.filePath("no-repository"), {ids[0]});
    EXPECT_FALSE(nowhere.Next(content, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(BlobStreamTest, AStreamDroppedEarlyEndsGitAtOnce)
{
    // Far more than are held: git is held up writing when the stream goes.
    std::vector<std::string> ids;
    const std::string big = blob(std::string(1 << 20, 'y'));
    for (int i = 0; i < 200; ++i) {
        ids.push_back(big);
    }
    // A stream that waited for git to write everything would hang as it goes: nobody reads any
    // more.
    kvo::BlobStream stream(dir.path(), ids, 2);
    std::string content;
    std::string error;
    ASSERT_TRUE(stream.Next(content, error)) << error;
    EXPECT_EQ(content.size(), size_t(1) << 20);
}

} // namespace
