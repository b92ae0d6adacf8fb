// The scenario editor and its pages, driven as a user would: typing into the fields and pressing
// Ok, with the store of scenarios as the peer that must (or must not) change.

#include "scenario_plugin/UI/ScenarioEditor.h"
#include "EditorTestSupport.h"
#include "scenario_plugin/UI/ScenarioExplorer.h"

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/UI/AOISettings.h"
#include "scenario_plugin/UI/PerformanceSettings.h"
#include "scenario_plugin/UI/ScenarioNameDecs.h"
#include "scenario_plugin/UI/ScenarioPackagingDialog.h"
#include "scenario_plugin/UI/ScenarioSettings.h"

#include "YMR_Core/DateTime.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Framework/CityExtentWidget.h"
#include "support/MessageBoxAnswerer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using kvo::CityExtentWidget;
using kvo::Scenario;
using kvo::ScenarioEditor;
using kvo::ScenarioManager;

// The editor works on the one store shared by the whole process. It is emptied before and after
// each test, so that a name left by one test is not taken in the next.
class ScenarioEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { clearStore(); }
    void TearDown() override { clearStore(); }

    // Gathers the names first and deletes afterwards, because deleting inside the callback would
    // change the store while it is being walked. The names are copied into strings, so they do not
    // depend on the pointers the callback was given.
    static void clearStore()
    {
        std::vector<std::wstring> names;
        auto collect =
            kvo::enumerateWith<const wchar_t*>([&](const wchar_t* name) { names.push_back(name); });
        ScenarioManager::Instance()->getScenarios(collect);
        for (const auto& name : names) {
            ScenarioManager::Instance()->deleteScenario(name);
        }
    }
    static QLineEdit* nameEdit(ScenarioEditor& editor) { return editor.findChild<QLineEdit*>("leName"); }
    // A new record starts without a valid area; these tests are about the other pages.
    static void takeEntireModel(ScenarioEditor& editor)
    {
        editor.findChild<QCheckBox*>("cbEntireModel")->setChecked(true);
    }
    // Clicks the real button, so checking, storing and closing run as they do for a user. A
    // refusal shows in the recorded boxes and in the editor's result.
    static void pressOk(ScenarioEditor& editor)
    {
        editor.form().buttonBox->button(QDialogButtonBox::Ok)->click();
    }
    // Replaces the name field's text by typing, so the validator sees every key.
    static void typeName(ScenarioEditor& editor, const QString& text)
    {
        QLineEdit* edit = nameEdit(editor);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Answers the message boxes, which would otherwise wait for a user and block the test, and
    // keeps each one's title and text for comparison.
    ymrtest::MessageBoxAnswerer boxes;
};

TEST_F(ScenarioEditorTest, AddingThroughTheEditorStoresTheRecordUnderTheTypedName)
{
    // Takes the very name the editor proposes for a new scenario, so that pressing Ok without
    // typing runs into a duplicate.
    auto taken = std::make_shared<Scenario>();
    ASSERT_TRUE(ScenarioManager::Instance()->addScenario(L"Scenario", taken));
    auto record = std::make_shared<Scenario>();
    // The empty name marks the record as new, and the null pointer means there is no explorer.
    ScenarioEditor editor(record, QString(), nullptr);
    takeEntireModel(editor);

    EXPECT_EQ("Scenario", nameEdit(editor)->text()) << "a new scenario proposes a name";
    EXPECT_FALSE(editor.form().actionPublish->isEnabled()) << "no explorer to publish through";
    EXPECT_FALSE(editor.form().actionCreate_File->isEnabled());

    pressOk(editor);
    ASSERT_EQ(QStringList{"Invalid Input|The name, 'Scenario', you entered for this Scenario already exists. "
                          "Please provide a unique name."},
              boxes.seen())
        << "one message, without a number";
    EXPECT_NE(QDialog::Accepted, editor.result());
    EXPECT_TRUE(record->getLastEditDate().empty()) << "refused input changes nothing";
    boxes.clear();

    // The blank at the end is deliberate: the name must be stored without trimming.
    typeName(editor, "Harbour Walk ");
    editor.findChild<QTextEdit*>("teDescription")->setPlainText("Along the quay");
    // A second of slack on either side keeps the comparison from failing on fractions lost when
    // the date is kept as text.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    pressOk(editor);
    EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
    EXPECT_EQ(QDialog::Accepted, editor.result());
    EXPECT_EQ(record, ScenarioManager::Instance()->getScenario(L"Harbour Walk ")) << "stored as typed";
    // The scenario that held the proposed name first must still be there, as the same object.
    EXPECT_EQ(taken, ScenarioManager::Instance()->getScenario(L"Scenario"));
    EXPECT_EQ("Harbour Walk ", editor.scenarioName());
    EXPECT_EQ(L"Along the quay", record->getDescription());
    const QDateTime edited = kvo::DateTime(record->getLastEditDate()).ToQDateTime();
    EXPECT_TRUE(edited >= before && edited <= QDateTime::currentDateTime().addSecs(1))
        << record->getLastEditDate().size();
}

TEST_F(ScenarioEditorTest, SeveralRefusalsAreNumberedInOneBox)
{
    auto record = std::make_shared<Scenario>();
    ScenarioEditor editor(record, QString(), nullptr);
    // Removes the proposed name, so that the name and the area are both refused at once.
    nameEdit(editor)->clear();
    pressOk(editor);
    // The refusals follow the order of the pages, name before area, and get numbers because there
    // is more than one. The single refusal in the test before has none.
    EXPECT_EQ(QStringList{"Invalid Input|1. Please provide a name for the Scenario. Currently only ASCII "
                          "characters are allowed.\n2. Please define an extent for the Scenario."},
              boxes.seen())
        << "a new record starts without an area";
    EXPECT_NE(QDialog::Accepted, editor.result());
    boxes.clear();

    typeName(editor, "Harbour");
    ymrtest::typeExtent(editor.findChild<CityExtentWidget*>(), 0, 0, 100, 100);
    pressOk(editor);
    ASSERT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
    // Stops here if there is no region, since the lines below read through the pointer.
    ASSERT_TRUE(record->getRegion());
    EXPECT_TRUE(CityExtentWidget::isExtent(record->getRegion()));
    const ymr::BBox2d box = record->getRegion()->GetBBox2d();
    EXPECT_EQ((std::array<double, 4>{0, 0, 100, 100}),
              (std::array<double, 4>{box.min[0], box.min[1], box.max[0], box.max[1]}));
}

TEST_F(ScenarioEditorTest, ApplyingTwiceNeitherAddsAgainNorReportsItsOwnName)
{
    auto record = std::make_shared<Scenario>();
    ScenarioEditor editor(record, QString(), nullptr);
    takeEntireModel(editor);
    typeName(editor, "Twice");
    pressOk(editor);
    // By now the first press has stored the record as Twice. The editor has to recognise that name
    // as its own, or this press would report a duplicate or add the record again.
    pressOk(editor);
    EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
    EXPECT_EQ(record, ScenarioManager::Instance()->getScenario(L"Twice"));
}

TEST_F(ScenarioEditorTest, CreateFileStoresTheNewScenarioThenHandsItToThePackagingDialog)
{
    // With an explorer at hand the action for creating a file is enabled; the editor built without
    // one has it disabled.
    kvo::ScenarioExplorer explorer(nullptr, Qt::WindowFlags());
    auto record = std::make_shared<Scenario>();
    ScenarioEditor editor(record, QString(), &explorer);
    takeEntireModel(editor);
    typeName(editor, "Harbour");
    ASSERT_TRUE(editor.form().actionCreate_File->isEnabled());

    bool storedFirst = false;
    bool editorHidden = false;
    // Arranged before exec, which does not return while the dialogs are open. The state is read
    // while the packaging dialog is up, since only then can it be seen that storing and hiding
    // came first.
    ymrtest::whenModal<kvo::ScenarioPackagingDialog>([&](kvo::ScenarioPackagingDialog* dialog) {
        storedFirst = ScenarioManager::Instance()->getScenario(L"Harbour") == record;
        editorHidden = editor.isHidden();
        // Closes the packaging dialog, so that its event loop ends and control returns to the
        // editor.
        dialog->reject();
    });
    // Queued with no delay, so the action fires once exec has started its event loop.
    QTimer::singleShot(0, editor.form().actionCreate_File, &QAction::trigger);
    EXPECT_EQ(QDialog::Rejected, editor.exec()) << "the caller does not save again";
    EXPECT_TRUE(storedFirst);
    EXPECT_TRUE(editorHidden);
    EXPECT_FALSE(editor.isVisible());
    // A selected row can give one item for each cell, so the row is taken from the first item and
    // the name read from column 0.
    const auto selected = explorer.form().twScenarios->selectedItems();
    ASSERT_FALSE(selected.isEmpty()) << "the explorer shows the new scenario selected";
    EXPECT_EQ("Harbour", explorer.form().twScenarios->item(selected.first()->row(), 0)->text());
}

TEST_F(ScenarioEditorTest, CancelLeavesTheRecordAndTheStoreAlone)
{
    auto record = std::make_shared<Scenario>();
    ASSERT_TRUE(ScenarioManager::Instance()->addScenario(L"Old", record));
    {
        // The editor is destroyed at the end of this block, so the checks after it also cover
        // anything its closing might write.
        ScenarioEditor editor(record, "Old", nullptr);
        typeName(editor, "New");
        editor.findChild<QCheckBox*>("cbLockAboveTerrain")->setChecked(true);
        editor.findChild<QDoubleSpinBox*>("dsbTileSize")->setValue(50.0);
        editor.form().buttonBox->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(QDialog::Rejected, editor.result());
    }
    EXPECT_EQ(record, ScenarioManager::Instance()->getScenario(L"Old"));
    EXPECT_FALSE(ScenarioManager::Instance()->isScenario(L"New"));
    // None, 200 and the empty date are the values of a fresh record; the editor's fields held
    // other values when Cancel was pressed.
    EXPECT_EQ(Scenario::None, record->getTerrainLock());
    EXPECT_EQ(200.0, record->getTileSize());
    EXPECT_TRUE(record->getLastEditDate().empty());
}

TEST_F(ScenarioEditorTest, NameRule)
{
    auto other = std::make_shared<Scenario>();
    // One more than the field takes: typing these 64 characters leaves 63 of them.
    const QString sixtyFour(64, QLatin1Char('n'));
    // Each case types a name and states what the field keeps and whether a box appears. In the
    // first one the validator drops # . , : / and * key by key, so "a#b.c,d:e/f*" leaves "abcdef",
    // and that is the name stored.
    const struct Case
    {
        const char* label;
        QString stored; // the scenario's name in the store; empty for a new one
        QString typed;
        QString shown; // what the field holds after typing
        QString box;   // empty: accepted
    } cases[] = {
        {"only allowed characters stay", "", "a#b.c,d:e/f*", "abcdef", ""},
        {"the 64th character is not taken", "", sixtyFour, sixtyFour.left(63), ""},
        {"blanks only", "", "   ", "   ",
         "Please provide a name for the Scenario. Currently only ASCII characters are allowed."},
        {"taken name", "", "Other", "Other",
         "The name, 'Other', you entered for this Scenario already exists. Please provide a unique name."},
        {"unchanged name of a stored scenario", "Mine", "Mine", "Mine", ""},
        {"rename to a taken name", "Mine", "Other", "Other",
         "The name, 'Other', you entered for this Scenario already exists. Please provide a unique name."},
        {"rename", "Mine", "Yours (2)", "Yours (2)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a store that holds only Other, so the counts further down do not
        // depend on the cases before.
        clearStore();
        ASSERT_TRUE(ScenarioManager::Instance()->addScenario(L"Other", other));
        boxes.clear();
        auto record = std::make_shared<Scenario>();
        if (!c.stored.isEmpty()) {
            ASSERT_TRUE(ScenarioManager::Instance()->addScenario(c.stored.toStdWString(), record));
        }
        // The stored name is how the editor tells a scenario's own name from a taken one. That is
        // why typing Mine over Mine is accepted.
        ScenarioEditor editor(record, c.stored, nullptr);
        takeEntireModel(editor);
        typeName(editor, c.typed);
        EXPECT_EQ(c.shown, nameEdit(editor)->text());
        pressOk(editor);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
            EXPECT_EQ(record, ScenarioManager::Instance()->getScenario(c.shown.toStdWString()));
            // A rename must remove the old entry as well, or the record would be in the store
            // under both names.
            if (!c.stored.isEmpty() && c.stored != c.shown) {
                EXPECT_FALSE(ScenarioManager::Instance()->isScenario(c.stored.toStdWString()));
            }
        } else {
            EXPECT_EQ(QStringList{"Invalid Input|" + c.box}, boxes.seen());
            EXPECT_EQ(other, ScenarioManager::Instance()->getScenario(L"Other"));
            // After a refusal the store holds what the case put there: Other alone for a new
            // scenario, Other and Mine for a stored one.
            EXPECT_EQ(c.stored.isEmpty() ? 1 : 2, [] {
                int count = 0;
                auto counter = kvo::enumerateWith<const wchar_t*>([&](const wchar_t*) { ++count; });
                ScenarioManager::Instance()->getScenarios(counter);
                return count;
            }()) << "nothing added";
        }
    }
}

TEST_F(ScenarioEditorTest, NamePageRefusesAPastedNameOutsideTheRule)
{
    auto record = std::make_shared<Scenario>();
    kvo::ScenarioNameDecs page(nullptr, Qt::WindowFlags(), nullptr, nullptr);
    page.loadSettings(record, QString());
    // setText passes by the validator, as pasting through code would.
    page.form().leName->setText("a/b");
    QString error;
    // The page checks the text itself and does not rely on the validator. Even the storing pass
    // returns false, and nothing is added.
    EXPECT_FALSE(page.applySettings(record, error, true));
    EXPECT_TRUE(error.startsWith("The scenario name contains invalid path characters"))
        << error.toStdString();
    EXPECT_FALSE(ScenarioManager::Instance()->isScenario(L"a/b"));
}

TEST_F(ScenarioEditorTest, PerformancePageClampsToItsSpinBoxes)
{
    kvo::PerformanceSettings page;
    const auto& form = page.form();
    EXPECT_EQ((QStringList{"Low", "Medium", "High"}), [&] {
        QStringList items;
        for (int i = 0; i < form.cbLOD->count(); ++i) {
            items << form.cbLOD->itemText(i);
        }
        return items;
    }());

    auto record = std::make_shared<Scenario>();
    page.loadSettings(record, QString());
    // These are the values of a fresh record, and the cases below start from 200 and 256 where
    // they do not test the loading itself.
    EXPECT_EQ(200.0, form.dsbTileSize->value());
    EXPECT_EQ(256, form.sbTextureSize->value());
    EXPECT_EQ("Medium", form.cbLOD->currentText());

    // Each case loads one set of values, types over some of them and gives what the record must
    // hold afterwards. Typing 1000001 stops at 100000, because the seventh key would pass the
    // maximum of 1000000. A stored size of 1 << 33 does not fit into 32 bits and a plain
    // conversion would make it 0, so the expected 1000000 shows that the limit is applied first.
    const struct Case
    {
        const char* label;
        double tileIn;
        uint64_t textureIn;
        int lodIn;
        const char* typedTile; // typed over the loaded value; null: left alone
        const char* typedTexture;
        double tileOut;
        uint64_t textureOut;
        int lodOut;
    } cases[] = {
        {"unknown level shows and stores Medium", 200.0, 256, 7, nullptr, nullptr, 200.0, 256, 1},
        {"typed texture size above the maximum: the last key is refused", 200.0, 256, 2, nullptr, "1000001",
         200.0, 100000, 2},
        {"typed tile size below the minimum", 200.0, 256, 0, "0.5", nullptr, 1.0, 256, 0},
        {"stored values beyond the limits", 2.0e7, uint64_t(1) << 33, 0, nullptr, nullptr, 1.0e7, 1000000, 0},
        {"stored values kept", 12.5, 512, 2, nullptr, nullptr, 12.5, 512, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        record = std::make_shared<Scenario>();
        // The record itself accepts values outside the page's limits, such as a tile size of
        // 2.0e7. The limits take effect when the page loads and stores them.
        ASSERT_TRUE(record->setTileSize(c.tileIn));
        ASSERT_TRUE(record->setMaxImageSize(c.textureIn));
        // The cast lets a number without a level of its own, such as 7, into the record; the page
        // then falls back to Medium, which is 1.
        record->setLoD(kvo::GeneratorLOD(c.lodIn));
        page.loadSettings(record, "Stored");
        if (c.typedTile) {
            // Selecting everything first makes the keys replace the loaded value instead of adding
            // to it.
            form.dsbTileSize->selectAll();
            QTest::keyClicks(form.dsbTileSize, c.typedTile);
            // Makes the spin box turn the typed text into its value now, as leaving the field or
            // pressing Enter would do.
            form.dsbTileSize->interpretText();
        }
        if (c.typedTexture) {
            form.sbTextureSize->selectAll();
            QTest::keyClicks(form.sbTextureSize, c.typedTexture);
            form.sbTextureSize->interpretText();
        }
        QString error;
        // The checking pass runs first and must accept the same input that the storing pass then
        // writes.
        EXPECT_TRUE(page.applySettings(record, error, false));
        EXPECT_TRUE(page.applySettings(record, error, true));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(c.tileOut, record->getTileSize());
        EXPECT_EQ(c.textureOut, record->getMaxImageSize());
        EXPECT_EQ(c.lodOut, int(record->getLoD()));
    }
}

TEST_F(ScenarioEditorTest, SettingsPageWritesTerrainLockAndWatermarkOverride)
{
    kvo::ScenarioSettings page;
    auto record = std::make_shared<Scenario>();
    // The choice of proposals is hidden here, so the name has to pass through loading and storing
    // unchanged.
    record->setProposalName(L"Variant B");
    page.loadSettings(record, QString());
    EXPECT_FALSE(page.form().cbLockAboveTerrain->isChecked());
    EXPECT_FALSE(page.form().cbOverrideWatermark->isChecked());
    EXPECT_TRUE(page.form().cbProposals->isHidden());
    page.form().cbLockAboveTerrain->setChecked(true);
    QString error;
    ASSERT_TRUE(page.applySettings(record, error, true));
    EXPECT_EQ(Scenario::AboveTerrain, record->getTerrainLock());
    EXPECT_FALSE(record->getWatermarkOverride());
    EXPECT_EQ(L"Variant B", record->getProposalName());

    std::shared_ptr<Scenario> none;
    // A missing record is an error for this page, even in the checking pass.
    EXPECT_FALSE(page.applySettings(none, error, false));
}

TEST_F(ScenarioEditorTest, AreaPageKeepsARegionUntilEditedAndTakesTheEntireModel)
{
    kvo::AOISettings page;
    auto* extent = page.findChild<CityExtentWidget*>();
    QString error;

    auto record = std::make_shared<Scenario>();
    page.loadSettings(record, "Stored");
    EXPECT_TRUE(extent->useEntireModel()) << "a stored scenario without a region covers the model";
    ASSERT_TRUE(page.applySettings(record, error, true));
    // Covering the entire model is stored as having no region, so loading and applying such a
    // record leaves it without one.
    EXPECT_FALSE(record->getRegion());

    // A triangle is not a rectangular extent. If the page wrote its fields back without an edit,
    // the shape would be replaced by its bounding box.
    const kvo::GeometryBufferPtr polygon = kvo::GeometryBuffer::FromWkt(L"POLYGON ((0 0, 80 0, 40 60, 0 0))");
    record->setRegion(polygon);
    kvo::AOISettings other;
    other.loadSettings(record, "Stored");
    ASSERT_TRUE(other.applySettings(record, error, true));
    // Compares the pointers: the record must still hold this very buffer, not an equal copy.
    EXPECT_EQ(polygon, record->getRegion()) << "unchanged: the same buffer";

    auto* otherExtent = other.findChild<CityExtentWidget*>();
    // Raises the top from the triangle's 60 to 90. The edit turns the region into a plain
    // rectangle, which the next two checks confirm.
    otherExtent->findChild<QDoubleSpinBox*>("dsbMaxY")->setValue(90);
    ASSERT_TRUE(other.applySettings(record, error, true));
    EXPECT_TRUE(CityExtentWidget::isExtent(record->getRegion()));
    EXPECT_EQ(90.0, record->getRegion()->GetBBox2d().max[1]);

    // The left edge at 50 lies beyond the right edge at 10, so these values describe no area.
    ymrtest::typeExtent(otherExtent, 50, 0, 10, 10);
    EXPECT_FALSE(other.applySettings(record, error, false));
    EXPECT_EQ("Please define an extent for the Scenario.", error);
}

// Typed in longitude and latitude, kept in UTM zone 32: the expected box is the UTM box of the
// rectangle's edges by cs2cs (+proj=utm +zone=32 +datum=WGS84).
TEST_F(ScenarioEditorTest, AreaTypedInTheUsersSystemIsStoredInTheDatabases)
{
    kvo::AOISettings page;
    auto* extent = page.findChild<CityExtentWidget*>();
    // Both systems are set before typing, so that the numbers are taken as degrees and converted
    // to metres for the record.
    extent->setUserCoordSys(kvo::SRSCoordSys::Create(L"LL84"));
    extent->setDBCoordSys(kvo::SRSCoordSys::Create(L"UTM84-32N"));
    ymrtest::typeExtent(extent, 9.0, 48.0, 9.1, 48.1);
    auto record = std::make_shared<Scenario>();
    QString error;
    ASSERT_TRUE(page.applySettings(record, error, true)) << error.toStdString();
    const ymr::BBox2d box = record->getRegion()->GetBBox2d();
    // Longitude 9 is the central meridian of zone 32, where the easting is 500000 by definition.
    EXPECT_NEAR(500000.0, box.min[0], 0.01);
    EXPECT_NEAR(5316300.2245, box.min[1], 0.01);
    // The four limits come from different corners. The southern edge reaches farther east than the
    // northern one, so this one belongs to 9.1, 48.0, while the largest northing is at 9.1, 48.1,
    // because parallels curve upwards away from the central meridian.
    EXPECT_NEAR(507459.5500, box.max[0], 0.01);
    EXPECT_NEAR(5327419.7422, box.max[1], 0.01);

    // A second page with the same two systems reads the record back, so nothing typed into the
    // first one can help it.
    kvo::AOISettings again;
    auto* againExtent = again.findChild<CityExtentWidget*>();
    againExtent->setUserCoordSys(kvo::SRSCoordSys::Create(L"LL84"));
    againExtent->setDBCoordSys(kvo::SRSCoordSys::Create(L"UTM84-32N"));
    again.loadSettings(record, "Stored");
    // The way back starts from the stored UTM box and not from the typed rectangle, so the value
    // is compared within a thousandth of a degree.
    EXPECT_NEAR(9.0, againExtent->findChild<QDoubleSpinBox*>("dsbMinX")->value(), 0.001)
        << "shown in degrees";
}

} // namespace
