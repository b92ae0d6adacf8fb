// The store's objects as files: keys that would leave the folder are refused, a put replaces an
// object whole with a whole-second date, listings page in key order, deletes tidy folders.

#include "nimbra_local/Objects/FolderObjectStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Gives each test its own new folder. The store's root is the subfolder "objects", so that what
// lies beside it can be inspected too.
class FolderObjectStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it must be writable and not a pointer
        // to a literal.
        char pattern[] = "/tmp/objstore-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(FolderObjectStoreTest, RefusesKeysThatCouldLeaveTheFolder)
{
    nimbra::FolderObjectStore store(m_dir / "objects");
    for (const char* key :
         {"", "/", "a/b", "/a/../b", "/a/./b", "/a//b", "/a/b/", "/..", "/a\\..\\b", "/a/\x01"}) {
        SCOPED_TRACE(key);
        // CheckKey returns the reason for a refusal, empty for a good key; Put must throw for the
        // same keys.
        EXPECT_FALSE(nimbra::ObjectStore::CheckKey(key).empty());
        EXPECT_THROW(store.Put(key, "x"), std::invalid_argument);
    }
    // A link planted inside the store does not carry objects outside.
    fs::create_directories(m_dir / "outside");
    fs::create_symlink(m_dir / "outside", m_dir / "objects" / "link");
    // No part of this key is malformed in itself, so the refusal has to come from the link found
    // on disk.
    EXPECT_THROW(store.Put("/link/x.dds", "x"), std::invalid_argument);
    EXPECT_TRUE(fs::is_empty(m_dir / "outside"));
}

TEST_F(FolderObjectStoreTest, StoresListsAndDeletes)
{
    nimbra::FolderObjectStore store(m_dir / "objects");
    for (const char* key :
         {"/acc/1/2/f1/b.dds", "/acc/1/2/f1/a.dds", "/acc/1/2/f1/c.dds", "/acc/1/2/f10/a.dds"}) {
        // Each object holds its own key as content, so its size is the length of its key.
        store.Put(key, key);
    }
    const nimbra::StoredObject replaced = store.Put("/acc/1/2/f1/a.dds", "new");
    std::string bytes;
    const auto got = store.Get("/acc/1/2/f1/a.dds", &bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(bytes, "new");
    EXPECT_EQ(got->lastModified, replaced.lastModified);
    EXPECT_FALSE(store.Get("/acc/1/2/f1/none.dds", nullptr));
    // No temporary file is left behind.
    EXPECT_TRUE(fs::is_empty(m_dir / "objects.tmp"));

    // Three objects match, so a page of two is truncated. The prefix's closing slash keeps f10
    // out.
    const nimbra::ObjectPage first = store.ListPage("/acc/1/2/f1/", "", 2);
    ASSERT_EQ(first.objects.size(), 2u);
    EXPECT_TRUE(first.truncated);
    EXPECT_EQ(first.objects[0].key, "/acc/1/2/f1/a.dds");
    EXPECT_EQ(first.objects[1].key, "/acc/1/2/f1/b.dds");
    // The start key is exclusive: after b.dds only c.dds is left.
    const nimbra::ObjectPage second = store.ListPage("/acc/1/2/f1/", first.objects[1].key, 2);
    ASSERT_EQ(second.objects.size(), 1u);
    EXPECT_FALSE(second.truncated);
    // In bytes: "new" is 3, b.dds and c.dds under f1 are 17 each, and the key under f10 is 18, so
    // 55.
    EXPECT_EQ(store.SizeUnder("/acc/1/2/"), 3 + 17 + 17 + 18);

    EXPECT_TRUE(store.Delete("/acc/1/2/f10/a.dds"));
    EXPECT_FALSE(store.Delete("/acc/1/2/f10/a.dds"));
    // The folder goes with its last object, while f1 still holds three and stays.
    EXPECT_FALSE(fs::exists(m_dir / "objects" / "acc" / "1" / "2" / "f10"));
    EXPECT_TRUE(fs::exists(m_dir / "objects" / "acc" / "1" / "2" / "f1"));
}

TEST_F(FolderObjectStoreTest, DeletesEverythingUnderAPrefixAndNothingBeside)
{
    nimbra::FolderObjectStore store(m_dir / "objects");
    for (const char* key :
         {"/acc/1/2/f1/a.dds", "/acc/1/2/f2/deep/b.dds", "/acc/1/20/f1/a.dds", "/acc/1/2x"}) {
        store.Put(key, key);
    }
    // Returns the bytes removed, not a count: 17 for f1/a.dds and 22 for f2/deep/b.dds. The other
    // two keys share the text "/acc/1/2" but not the slash after it.
    EXPECT_EQ(store.DeleteUnder("/acc/1/2/"), 17 + 22);
    EXPECT_FALSE(fs::exists(m_dir / "objects" / "acc" / "1" / "2"));
    EXPECT_TRUE(store.Get("/acc/1/20/f1/a.dds", nullptr));
    EXPECT_TRUE(store.Get("/acc/1/2x", nullptr));
    // Nothing left under the prefix is no error, just zero bytes.
    EXPECT_EQ(store.DeleteUnder("/acc/1/2/"), 0);
}

} // namespace
