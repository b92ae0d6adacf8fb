// The storyboard page against a real document timeline: which storyboards it lists, in what
// order, and what it writes into the record.

#include "scenario_plugin/UI/ReelcastSettings.h"
#include "scenario_plugin/Core/Scenario.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"

#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kvo::ReelcastSettings;
using kvo::Scenario;

// A document whose timeline holds, by index: 0 "Empty" (no shot), 1 "North", 2 "Quay",
// 3 "Tower", 4 "Park".
class ReelcastSettingsTest : public ::testing::Test
{
protected:
    // Fills the timeline in the order of the names, so a storyboard's place in the array is the
    // index the tests put into a record: North is 1 and Park is 4. The document is made active
    // once the loop is done, because the page is given nothing but a record and a name and finds
    // the timeline through the active document.
    void SetUp() override
    {
        const char* names[] = {"Empty", "North", "Quay", "Tower", "Park"};
        for (const char* name : names) {
            auto storyboard = std::make_unique<kvo::Storyboard>(QString(name).toStdWString());
            // Empty gets no shot but still takes index 0. That separates position in the list from
            // index in the timeline: the first row shown can be North, whose index is 1.
            if (QLatin1String(name) != QLatin1String("Empty")) {
                Vireo::CameraPose pose;
                pose.eye = Vireo::Vector3(0, 0, 100);
                pose.target = Vireo::Vector3(0, 50, 0);
                pose.up = Vireo::Vector3(0, 0, 1);
                storyboard->sequence().AppendShot(new Vireo::Shot(pose));
            }
            m_document.GetTimeline()->addStoryboard(std::move(storyboard));
        }
        m_app.SetActiveDocument(&m_document);
    }
    // The members are destroyed in reverse order, so m_app outlives m_document. Clearing the
    // active document here keeps the application from holding a pointer to a destroyed one.
    void TearDown() override { m_app.SetActiveDocument(nullptr); }

    // Turns each row into its check mark and name, in display order, so that one comparison covers
    // order, check state and text together.
    QStringList listed() const
    {
        QStringList out;
        const QListWidget* list = m_page.form().lwSequences;
        for (int row = 0; row < list->count(); ++row) {
            out << (list->item(row)->checkState() == Qt::Checked ? "[x] " : "[ ] ") + list->item(row)->text();
        }
        return out;
    }
    // Gives the autoplay entries in combo order with a star before the current one. No entry has a
    // star if the combo has no current index.
    QStringList choices() const
    {
        QStringList out;
        const QComboBox* combo = m_page.form().cmbAutoPlay;
        for (int i = 0; i < combo->count(); ++i) {
            out << (i == combo->currentIndex() ? "*" : "") + combo->itemText(i);
        }
        return out;
    }
    // Gives a null pointer if no row has exactly this name, so a caller that uses the result at
    // once must name a listed storyboard.
    QListWidgetItem* item(const QString& name) const
    {
        return m_page.form().lwSequences->findItems(name, Qt::MatchExactly).value(0);
    }
    // Runs the page's two passes, first with false to check and then with true to store. A failed
    // assertion leaves this helper but not the test that called it.
    void apply(std::shared_ptr<Scenario>& record)
    {
        QString error;
        ASSERT_TRUE(m_page.applySettings(record, error, false));
        ASSERT_TRUE(m_page.applySettings(record, error, true));
        EXPECT_TRUE(error.isEmpty());
    }

    kvo::KvoApplication m_app;
    kvo::KvoDocument m_document{"Town", "/nonexistent/Town.sqlite"};
    ReelcastSettings m_page;
};

TEST_F(ReelcastSettingsTest, SelectedStoryboardsComeFirstAndOfferTheAutoplayChoice)
{
    auto record = std::make_shared<Scenario>();
    record->setTimelineStoryboards({1, 3});
    record->setTimelineAutoPlayStoryboard(3);
    m_page.loadSettings(record, "Stored");

    // The checked indexes 1 and 3 come first, then the unchecked 2 and 4, each group ascending.
    EXPECT_EQ((QStringList{"[x] North", "[x] Tower", "[ ] Quay", "[ ] Park"}), listed())
        << "no empty storyboard";
    EXPECT_EQ((QStringList{"<None>", "North", "*Tower"}), choices());
}

TEST_F(ReelcastSettingsTest, CheckingKeepsTheListUntilApplyThenStoresAscending)
{
    auto record = std::make_shared<Scenario>();
    record->setTimelineStoryboards({3});
    record->setTimelineAutoPlayStoryboard(3);
    m_page.loadSettings(record, "Stored");

    // Park is checked before North, yet North is expected first in the combo: its order comes from
    // the rows, not from the order of the clicks.
    item("Park")->setCheckState(Qt::Checked);
    item("North")->setCheckState(Qt::Checked);
    EXPECT_EQ((QStringList{"[x] Tower", "[x] North", "[ ] Quay", "[x] Park"}), listed())
        << "nothing moves yet";
    EXPECT_EQ((QStringList{"<None>", "*Tower", "North", "Park"}), choices())
        << "combo follows the list order";
    // The two iterators come from separate calls, so this works only while the getter returns a
    // reference to one and the same container.
    EXPECT_EQ(std::vector<uint64_t>{3}, std::vector<uint64_t>(record->getTimelineStoryboards().begin(),
                                                              record->getTimelineStoryboards().end()))
        << "the record waits for apply";

    // Storing also sorts the list again: the checked 1, 3 and 4 move to the front and Quay, 2,
    // goes last.
    apply(record);
    EXPECT_EQ((QStringList{"[x] North", "[x] Tower", "[x] Park", "[ ] Quay"}), listed());
    EXPECT_EQ((std::vector<uint64_t>{1, 3, 4}),
              std::vector<uint64_t>(record->getTimelineStoryboards().begin(),
                                    record->getTimelineStoryboards().end()));
    // The record holds the timeline index, not the place in the combo. Tower stood at combo
    // position 1 when apply ran, and 3 is stored.
    EXPECT_EQ(3, record->getTimelineAutoPlayStoryboard());
}

TEST_F(ReelcastSettingsTest, UncheckingTheAutoplayStoryboardFallsBackToNone)
{
    auto record = std::make_shared<Scenario>();
    record->setTimelineStoryboards({1, 3});
    record->setTimelineAutoPlayStoryboard(1);
    m_page.loadSettings(record, "Stored");

    // Removing the check takes North out of the combo while it is the current entry, so the choice
    // has to move to the entry that means none, stored as -1.
    item("North")->setCheckState(Qt::Unchecked);
    EXPECT_EQ((QStringList{"*<None>", "Tower"}), choices());
    apply(record);
    EXPECT_EQ(std::vector<uint64_t>{3}, std::vector<uint64_t>(record->getTimelineStoryboards().begin(),
                                                              record->getTimelineStoryboards().end()));
    EXPECT_EQ(-1, record->getTimelineAutoPlayStoryboard());
    EXPECT_EQ(-1, record->getReelcastAutoPlaySequence());
}

TEST_F(ReelcastSettingsTest, StaleAndUnorderedSelectionsAreReadWhole)
{
    auto record = std::make_shared<Scenario>();
    // As a script may set it: not ascending, with an empty storyboard (0) and one the timeline
    // no longer has (9).
    record->setTimelineStoryboards({4, 9, 0, 2});
    // Autoplay names 9, which has no row and so no combo entry, and the page shows <None>.
    record->setTimelineAutoPlayStoryboard(9);
    m_page.loadSettings(record, "Stored");
    EXPECT_EQ((QStringList{"[x] Quay", "[x] Park", "[ ] North", "[ ] Tower"}), listed());
    EXPECT_EQ((QStringList{"*<None>", "Quay", "Park"}), choices());

    apply(record);
    // Applying without any edit still rewrites the selection from the checked rows: {4, 9, 0, 2}
    // becomes {2, 4}.
    EXPECT_EQ((std::vector<uint64_t>{2, 4}), std::vector<uint64_t>(record->getTimelineStoryboards().begin(),
                                                                   record->getTimelineStoryboards().end()));
    EXPECT_EQ(-1, record->getTimelineAutoPlayStoryboard());
}

TEST_F(ReelcastSettingsTest, WithoutARecordOrATimelineNothingIsListedAndNothingFails)
{
    std::shared_ptr<Scenario> none;
    m_page.loadSettings(none, QString());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(QStringList{"*<None>"}, choices());
    QString error;
    // A null record counts as nothing to store here, so even the storing pass succeeds.
    EXPECT_TRUE(m_page.applySettings(none, error, true));

    m_app.SetActiveDocument(nullptr);
    auto record = std::make_shared<Scenario>();
    record->setTimelineStoryboards({1});
    // The record selects storyboard 1, but without an active document there is no timeline to look
    // it up in, and the list stays empty.
    m_page.loadSettings(record, "Stored");
    EXPECT_TRUE(listed().isEmpty());
}

} // namespace
