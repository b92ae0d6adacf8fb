#include "YMR_ViewerCore/ScenarioMetadata.h"

#include <gtest/gtest.h>

namespace {

TEST(ScenarioMetadata, ReadsTheServiceList)
{
    ymrv::ScenarioMetadata list;
    ASSERT_TRUE(list.read(R"([
        {"Scenario": {"Name": "Plan B", "Description": "Süd", "Size": 2048, "Public": true,
                      "AccountId": "0123456789abcdef0123456789abcdef", "GroupId": 7,
                      "Revision": {"ModificationDate": "2026-12-14 13:00:00"}, "ModificationAuthor": "ada"}},
        {"Name": "Flat", "ModificationDate": "2026-01-02 03:04:05", "Public": false}])"));
    ASSERT_EQ(2, list.numScenarios());
    EXPECT_EQ("Plan B", list.getScenarioName(0));
    EXPECT_EQ("S\xC3\xBC"
              "d",
              list.getScenarioDescription(0));
    EXPECT_EQ(2048, list.getScenarioSize(0));
    EXPECT_TRUE(list.getPublicStatus(0));
    EXPECT_EQ("0123456789abcdef0123456789abcdef", list.getScenarioAccountId(0));
    EXPECT_EQ(7, list.getScenarioGroupId(0));
    EXPECT_EQ("2026-12-14 13:00:00", list.getScenarioModificationDate(0));
    EXPECT_EQ("ada", list.getScenarioModificationAuthor(0));
    EXPECT_EQ("Flat", list.getScenarioName(1));
    EXPECT_EQ("2026-01-02 03:04:05", list.getScenarioModificationDate(1));
    EXPECT_FALSE(list.getPublicStatus(1));
    EXPECT_EQ("", list.getScenarioName(2));
    EXPECT_EQ(0, list.getScenarioSize(-1));

    ASSERT_TRUE(list.read("[]"));
    EXPECT_EQ(0, list.numScenarios());
}

TEST(ScenarioMetadata, RefusesWhatItCannotRead)
{
    for (const char* text : {"", "not json", "{\"Scenario\": {\"Name\": \"A\"}}", "[1]",
                             "[{\"Scenario\": {\"Name\": \"A\"}}, {\"Scenario\": {\"Size\": 1}}]"}) {
        SCOPED_TRACE(text);
        ymrv::ScenarioMetadata list;
        ASSERT_TRUE(list.read(R"([{"Name": "Old"}])"));
        EXPECT_FALSE(list.read(text));
        EXPECT_EQ(0, list.numScenarios());
        EXPECT_FALSE(list.error().empty());
    }
}

} // namespace
