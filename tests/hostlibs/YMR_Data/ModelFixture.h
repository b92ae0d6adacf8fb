#pragma once
// A new model database (built-in template) in a temporary folder.

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ymrtest {

class ModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = kvo::fromQ(dir.filePath("Town.sqlite"));
        cs = kvo::SRSCoordSys::Create(L"LL84");
        ASSERT_TRUE(cs);
        ASSERT_TRUE(db.Create(path, cs, L""));
    }

    QTemporaryDir dir;
    std::wstring path;
    kvo::SRSCoordSysPtr cs;
    kvo::Database db;
};

} // namespace ymrtest
