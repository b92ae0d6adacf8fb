#include "YMR_Core/PosFile.h"

#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

TEST(PosFile, ReadsWhatItWritesAndRefusesAnythingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::wstring path = kvo::fromQ(dir.filePath("model.pos"));

    kvo::PosFile written;
    written.offset = ymr::Vec<3, double>{{500000.25, 5400000, -3}};
    written.coordSys = L"UTM84-32N";
    written.rotation = ymr::Vec<3, double>{{0, 0, 90}};
    ASSERT_TRUE(written.Save(path));
    kvo::PosFile read;
    ASSERT_TRUE(kvo::PosFile::Load(path, read));
    EXPECT_EQ(read.offset, written.offset);
    EXPECT_EQ(read.coordSys, L"UTM84-32N");
    EXPECT_EQ(read.rotation, written.rotation);
    EXPECT_EQ(read.scale, (ymr::Vec<3, double>{{1, 1, 1}}));

    struct Case
    {
        const char* name;
        const char* text;
        bool ok;
    } cases[] = {
        {"defaults for rotation and scale", "# placed\noffset=1 2 3\ncs=LL84\n", true},
        {"no offset", "cs=LL84\n", false},
        {"no coordinate system", "offset=1 2 3\n", false},
        {"two numbers", "offset=1 2\ncs=LL84\n", false},
        {"not a number", "offset=1 2 x\ncs=LL84\n", false},
        {"an unknown key", "offset=1 2 3\ncs=LL84\ncolour=red\n", false},
        {"a line without a key", "offset=1 2 3\ncs=LL84\njunk\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(kvo::W2U(path), std::ios::trunc) << c.text;
        kvo::PosFile pos = written;
        EXPECT_EQ(kvo::PosFile::Load(path, pos), c.ok);
        if (!c.ok) {
            EXPECT_EQ(pos.offset, written.offset) << "unchanged";
        }
    }
    kvo::PosFile none;
    EXPECT_FALSE(kvo::PosFile::Load(kvo::fromQ(dir.filePath("missing.pos")), none));
}
