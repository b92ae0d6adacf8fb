/*
 * Checks how pooled database connections are shared, counted and closed, and which files the pool
 * refuses to open. Requests for the same store on one thread return one connection with a
 * reference count, while another thread or an explicit CreateConnection gets its own. Each
 * reference has to be released once, directly or by a DbHandle, and the last release closes the
 * connection.
 */
#include "FdoBridge/ConnectionString.h"
#include "FdoBridge/DatabaseFdo.h"
#include "FdoBridge/DbHandle.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

TEST(DbPoolTest, SharesPerThreadAndClosesAtLastRelease)
{
    QTemporaryDir dir;
    const std::wstring file = kvo::fromQ(dir.filePath("pool.sqlite"));
    ASSERT_TRUE(fdo::DatabaseFdo::Create(file, L"OSGeo.SQLite"));
    EXPECT_FALSE(fdo::DatabaseFdo::Create(file, L"OSGeo.SQLite")) << "a second store over the first";
    EXPECT_FALSE(fdo::DatabaseFdo::Create(file + L"2", L"No.Such.Provider"));

    // The count covers the whole pool, so the test compares with this starting value and not with
    // 0.
    const int before = fdo::DbPool::OpenCount();
    const std::wstring cs = fdo::MakeConnectionString(L"OSGeo.SQLite", file);
    fdo::Database* a = fdo::DbPool::GetConnection(cs, L"OSGeo.SQLite", nullptr, true);
    fdo::Database* b = fdo::DbPool::GetConnection(cs, L"OSGeo.SQLite", nullptr, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    fdo::Database* own = fdo::DbPool::CreateConnection(file, nullptr, nullptr, true);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, a);

    fdo::Database* other = nullptr;
    // The thread gives its connection back before it ends; afterwards the pointer is compared but
    // not used.
    std::thread([&] {
        other = fdo::DbPool::GetConnection(cs, L"OSGeo.SQLite", nullptr, true);
        fdo::DbPool::ReleaseConnection(other);
    }).join();
    EXPECT_NE(other, a) << "a connection is never shared between threads";

    // Two are open: a and b are one connection, own is the other, and the thread's is closed
    // again.
    EXPECT_EQ(fdo::DbPool::OpenCount(), before + 2);
    {
        // The handle takes over one of the two references held so far. The copy makes three,
        // releasing b leaves two, and the end of the block drops both, which closes the
        // connection.
        fdo::DbHandle h1(a);
        fdo::DbHandle h2 = h1; // adds a reference
        EXPECT_TRUE(fdo::DbPool::ReleaseConnection(b));
    }
    EXPECT_TRUE(fdo::DbPool::ReleaseConnection(own));
    EXPECT_EQ(fdo::DbPool::OpenCount(), before);
    // The handles have already closed this connection, so the pool has to answer false for a
    // pointer it no longer holds.
    EXPECT_FALSE(fdo::DbPool::ReleaseConnection(a)) << "released twice";
}

TEST(DbPoolTest, RefusesMissingAndForeignFiles)
{
    QTemporaryDir dir;
    EXPECT_EQ(fdo::DbPool::GetConnection(kvo::fromQ(dir.filePath("none.sqlite")), L"", L"", true), nullptr);
    QFile text(dir.filePath("text.sqlite"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database at all, just some text that is long enough");
    // Closing writes the buffered text to disk, so the pool meets the real content. SQLite
    // recognises its files by their header, which this text lacks.
    text.close();
    EXPECT_EQ(fdo::DbPool::GetConnection(kvo::fromQ(text.fileName()), L"", L"", true), nullptr);
}
