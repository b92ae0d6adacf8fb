/*
 * Checks two record types as plain values: what makes two records equal, how they are ordered, and
 * how resource records pass to and from JSON text. The tests share no state; each builds its own
 * records, and some reuse one list or string across several calls to show what a call does to
 * earlier contents. The JSON is compared as whole text, so member order and separators count as
 * well as the values.
 */
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ModelResourceInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kvo::ModelInfo;
using kvo::ModelResourceInfo;

TEST(ModelInfo, IdentityDiskAndOrder)
{
    // The name takes no part in equality, while a different first id is enough to make two models
    // unequal.
    EXPECT_EQ(ModelInfo(1, 2, "a"), ModelInfo(1, 2, "b"));
    EXPECT_FALSE(ModelInfo(1, 2) == ModelInfo(3, 2));

    ModelInfo m;
    m.SetAccountDiskLimit(1000);
    // Usage that equals the limit already counts as full: 1000 of 1000 is full, 999 is not.
    m.SetAccountDiskUsage(1000);
    EXPECT_TRUE(m.IsAccountDiskFull());
    m.SetAccountDiskUsage(999);
    EXPECT_FALSE(m.IsAccountDiskFull());

    const QDateTime today = QDateTime::currentDateTimeUtc();
    // The third model never gets a date. The sort puts the newest first and the undated one behind
    // both dated ones, so the order becomes new, old, never.
    QList<ModelInfo> models{ModelInfo(1, 1, "old"), ModelInfo(1, 2, "new"), ModelInfo(1, 3, "never")};
    models[0].SetModificationDate(today.addDays(-1));
    models[1].SetModificationDate(today);
    ModelInfo::SortByModificationDate(models);
    EXPECT_EQ(models[0].GetModelName(), QStringLiteral("new"));
    EXPECT_EQ(models[1].GetModelName(), QStringLiteral("old"));
}

TEST(ModelResourceInfo, IdentityIsExactName)
{
    EXPECT_FALSE(ModelResourceInfo(1, "Tex") == ModelResourceInfo(1, "tex"));
    // The repeated (1, "a") collapses, which leaves three keys. They sort by model id before name,
    // as (1, a), (1, b), (2, a); sorted by name first, the last key would have model id 1.
    const std::set<ModelResourceInfo> keys{ModelResourceInfo(2, "a"), ModelResourceInfo(1, "b"),
                                           ModelResourceInfo(1, "a"), ModelResourceInfo(1, "a")};
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.begin()->GetResourceName(), QStringLiteral("a"));
    EXPECT_EQ(keys.rbegin()->GetModelId(), 2);
}

TEST(ModelResourceInfo, JsonForms)
{
    const QDateTime at(QDate(2012, 10, 8), QTime(12, 30, 5), Qt::UTC);
    const ModelResourceInfo r(12, "TerrainTextures", at, at, QDateTime(), "ann");
    // Dates are written with a blank between date and time, and a null date becomes an empty
    // string instead of being left out.
    EXPECT_EQ(r.ToJson(), QStringLiteral("{\"ModelId\":12,\"ResourceName\":\"TerrainTextures\","
                                         "\"ResourceModificationDate\":\"2012-10-08 12:30:05\","
                                         "\"CreationDate\":\"2012-10-08 12:30:05\",\"ModificationDate\":\"\","
                                         "\"ModificationUser\":\"ann\"}"));
    QString list;
    ModelResourceInfo::ToJson({}, list);
    EXPECT_EQ(list, QStringLiteral("[]"));
    // The string still holds "[]" from the call before, so the exact match also shows that the
    // text is replaced and not appended to.
    ModelResourceInfo::ToJson({r, r}, list);
    EXPECT_EQ(list, QLatin1Char('[') + r.ToJson() + QLatin1Char(',') + r.ToJson() + QLatin1Char(']'));

    // The list starts with one record, so a size of 1 after the read means the old contents were
    // replaced. The model id is accepted as a quoted number, and the date with a "T" is read as
    // UTC.
    QList<ModelResourceInfo> read{r};
    ModelResourceInfo::FromJson(QStringLiteral("[{\"ModelId\": \"12\", \"ResourceName\": \"x\","
                                               " \"ResourceModificationDate\": \"2012-10-08T12:30:05\"}]"),
                                read);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].GetModelId(), 12);
    EXPECT_EQ(read[0].GetResourceModificationDate(), at);

    try {
        ModelResourceInfo::FromJson(QStringLiteral("[{\"ModelId\": 1"), read);
        FAIL() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x701);
        EXPECT_EQ(e.message(), L"Failed to parse the list of model resource information.");
    }
    // The failed parse left the record of the earlier read in place; a valid empty array, by
    // contrast, clears the list.
    EXPECT_EQ(read.size(), 1);
    ModelResourceInfo::FromJson(QStringLiteral("[]"), read);
    EXPECT_TRUE(read.isEmpty());
}

} // namespace
