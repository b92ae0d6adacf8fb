// The "Scenarios" panel over a real model's store: refresh and its kept selection, removal with a
// failing delete, duplicates, the region editor, the drawn regions and the actions' states.

#include "scenario_plugin/UI/ScenarioExplorer.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/UI/ScenarioEditor.h"

#include "YMR_Framework/GeometryEditor.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/RegionSelector.h"
#include "support/CoreModelFixture.h"
#include "support/MessageBoxAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using kvo::Scenario;
using kvo::ScenarioExplorer;
using kvo::ScenarioManager;

std::shared_ptr<Scenario> record(const wchar_t* edited, const wchar_t* proposal = L"")
{
    auto scenario = std::make_shared<Scenario>();
    scenario->setLastEditDate(edited);
    scenario->setProposalName(proposal);
    return scenario;
}

// Runs work on the first modal dialog of type T that opens, then lets the dialog go on.
template <typename T> void onModal(std::function<void(T&)> work)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            work(*dialog);
        }
    });
    timer->start();
}

class Explorer : public ymrtest::ModelFixture
{
protected:
    void SetUp() override
    {
        ymrtest::ModelFixture::SetUp();
        m_model = createModel();
        ASSERT_TRUE(m_model);
        store()->initialize(m_model.get());
    }
    void TearDown() override { store()->initialize(nullptr); }
    static ScenarioManager* store() { return ScenarioManager::Instance(); }
    QTableWidget& table() { return *m_explorer.form().twScenarios; }
    QStringList column(int c)
    {
        QStringList texts;
        for (int row = 0; row < table().rowCount(); ++row) {
            texts << table().item(row, c)->text();
        }
        return texts;
    }
    void selectNames(const QStringList& names)
    {
        table().clearSelection();
        for (int row = 0; row < table().rowCount(); ++row) {
            if (names.contains(table().item(row, 0)->text())) {
                table().selectionModel()->select(table().model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }

    kvo::KvoApplication m_app;
    kvo::api::CoreCityModelPtr m_model;
    ScenarioExplorer m_explorer;
};

TEST_F(Explorer, RefreshKeepsRowsTogetherUnderSortingAndEverySelectedName)
{
    store()->addScenario(L"Bridge", record(L"2024-03-01T08:05:09.250", L"North"));
    store()->addScenario(L"Avenue", record(L"2025-11-30T23:59:00"));
    store()->addScenario(L"Canal", record(L"not a date", L"South"));
    store()->addScenario(L"Dock", record(L"2023-01-02 03:04:05"));
    m_explorer.update(false);
    EXPECT_EQ(QStringList({"Avenue", "Bridge", "Canal", "Dock"}), column(0));
    EXPECT_TRUE(table().isColumnHidden(2));
    EXPECT_TRUE(table().isSortingEnabled());

    // Sorted by the date, each row still holds one scenario's three cells.
    table().sortByColumn(1, Qt::DescendingOrder);
    m_explorer.update(false);
    EXPECT_EQ(QStringList({"Avenue", "Bridge", "Dock", "Canal"}), column(0));
    EXPECT_EQ(QStringList({"2025-11-30 23:59", "2024-03-01 08:05", "2023-01-02 03:04", ""}), column(1));
    EXPECT_EQ(QStringList({"", "North", "", "South"}), column(2));

    selectNames({"Bridge", "Dock", "Canal"});
    store()->deleteScenario(L"Dock");
    store()->addScenario(L"Aaa", record(L""));
    m_explorer.update(true);
    QStringList kept = m_explorer.selectedScenarioNames();
    kept.sort();
    EXPECT_EQ(QStringList({"Bridge", "Canal"}), kept) << "every remembered name that still exists";
    m_explorer.update(false);
    EXPECT_TRUE(m_explorer.selectedScenarioNames().isEmpty());
}

TEST_F(Explorer, RemoveAsksFirstAndReportsTheDeleteThatFailed)
{
    for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) {
        store()->addScenario(name, record(L""));
    }
    m_explorer.update(false);
    QString details;
    ymrtest::MessageBoxAnswerer boxes([&details](const QMessageBox& box) {
        details += box.detailedText();
        return QMessageBox::Yes;
    });

    // Delete with nothing selected still asks; Yes removes nothing.
    QTest::keyClick(&m_explorer, Qt::Key_Delete);
    EXPECT_EQ(QStringList({"Delete Scenarios|Do you really want to delete the selected scenarios?"}),
              boxes.seen());
    EXPECT_EQ(4, table().rowCount());

    // B goes behind the panel's back: of A, B and C, only B's delete fails.
    selectNames({"A", "B", "C"});
    ASSERT_TRUE(store()->deleteScenario(L"B"));
    boxes.clear();
    m_explorer.removeScenarios();
    ASSERT_EQ(2, boxes.seen().size());
    EXPECT_EQ(
        "Delete Scenario Failed|At least some of the selected scenarios could not be deleted. See details "
        "for more information.",
        boxes.seen()[1]);
    EXPECT_EQ("B\n", details);
    EXPECT_EQ(QStringList({"B", "D"}), column(0)) << "the failed row stays";
    EXPECT_FALSE(store()->isScenario(L"A"));
    EXPECT_FALSE(store()->isScenario(L"C"));

    // No answers No: nothing goes.
    boxes.setAnswer([](const QMessageBox&) { return QMessageBox::No; });
    selectNames({"D"});
    m_explorer.removeScenarios();
    EXPECT_TRUE(store()->isScenario(L"D"));
}

TEST_F(Explorer, EachDuplicateGetsANameOfItsOwnAndARefusedOneIsReported)
{
    auto source = record(L"2024-01-01T00:00:00");
    source->setRegion(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(0, 0, 10, 20)));
    source->setTileSize(75);
    store()->addScenario(L"Plan", source);
    m_explorer.update(false);
    ymrtest::MessageBoxAnswerer boxes;

    selectNames({"Plan"});
    m_explorer.duplicateScenario();
    selectNames({"Plan"});
    m_explorer.duplicateScenario();
    EXPECT_EQ(QStringList({"Plan", "Plan - Copy", "Plan - Copy (2)"}), column(0));
    EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join("\n").toStdString();
    const auto copy = store()->getScenario(L"Plan - Copy (2)");
    ASSERT_TRUE(copy && copy != source);
    EXPECT_EQ(source->getRegion(), copy->getRegion()) << "the copy shares the region";
    EXPECT_EQ(75, copy->getTileSize());

    // A name at the length limit leaves no room for " - Copy".
    const std::wstring longName(63, L'x');
    store()->addScenario(longName, record(L""));
    m_explorer.update(false);
    selectNames({QString::fromStdWString(longName)});
    m_explorer.duplicateScenario();
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_TRUE(
        boxes.seen()[0].startsWith("Duplicate Scenario|The copy of '" + QString::fromStdWString(longName)))
        << boxes.seen()[0].toStdString();
    EXPECT_EQ(4, table().rowCount());

    selectNames({"Plan", "Plan - Copy"});
    boxes.clear();
    m_explorer.duplicateScenario();
    EXPECT_EQ(QStringList({"Duplicate Scenario|Please select a single scenario in order to duplicate it."}),
              boxes.seen());
}

TEST_F(Explorer, ActionsFollowTheSelection)
{
    auto withRegion = record(L"");
    withRegion->setRegion(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(0, 0, 1, 1)));
    store()->addScenario(L"Area", withRegion);
    store()->addScenario(L"Bare", record(L""));
    m_explorer.update(false);
    const auto& ui = m_explorer.form();
    const struct
    {
        QStringList selection;
        bool single, any, editAoi;
    } cases[] = {
        {{}, false, false, false},
        {{"Area"}, true, true, true},
        {{"Bare"}, true, true, false},
        {{"Area", "Bare"}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.join(",").toStdString());
        selectNames(c.selection);
        EXPECT_EQ(c.single, ui.actionDuplicate->isEnabled());
        EXPECT_EQ(c.single, ui.actionPublish->isEnabled());
        EXPECT_EQ(c.single, ui.actionCreate_File->isEnabled());
        EXPECT_EQ(c.any, ui.actionRemove->isEnabled());
        EXPECT_EQ(c.editAoi, ui.actionEditAOI->isEnabled());
    }
}

TEST_F(Explorer, EditRegionReplacesTheRegionOnlyWhenAccepted)
{
    auto scenario = record(L"");
    const auto original = kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(0, 0, 10, 20));
    scenario->setRegion(original);
    store()->addScenario(L"Plan", scenario);
    m_explorer.update(false);
    selectNames({"Plan"});

    onModal<kvo::GeometryEditor>([](kvo::GeometryEditor& editor) {
        editor.findChild<QDoubleSpinBox*>("dsbMaxX")->setValue(30);
        editor.reject();
    });
    m_explorer.editRegion();
    EXPECT_EQ(original, scenario->getRegion()) << "cancelled";

    // An axis-aligned rectangle is edited as an extent.
    onModal<kvo::GeometryEditor>([](kvo::GeometryEditor& editor) {
        ASSERT_FALSE(editor.findChild<QPlainTextEdit*>());
        editor.findChild<QDoubleSpinBox*>("dsbMaxX")->setValue(30);
        editor.accept();
    });
    m_explorer.editRegion();
    ASSERT_NE(original, scenario->getRegion());
    const ymr::BBox2d box = scenario->getRegion()->GetBBox2d();
    EXPECT_EQ(30, box.max[0]);
    EXPECT_EQ(20, box.max[1]);
    EXPECT_FALSE(scenario->getRegion()->is3d());

    // Any other region as a polygon; a line that is no point keeps the editor open.
    auto triangle = std::make_shared<kvo::GeometryBuffer>();
    triangle->setType(kvo::GeometryBuffer::Type::Polygon, false);
    triangle->addPart({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}});
    scenario->setRegion(triangle);
    onModal<kvo::GeometryEditor>([](kvo::GeometryEditor& editor) {
        auto* text = editor.findChild<QPlainTextEdit*>("pteVertices");
        ASSERT_TRUE(text);
        EXPECT_EQ("0 0\n10 0\n0 10", text->toPlainText());
        text->setPlainText("0 0\n10 zero\n0 10");
        editor.accept();
        EXPECT_TRUE(editor.isVisible());
        text->setPlainText("0 0\n10 0\n10 10\n0 10");
        editor.accept();
    });
    m_explorer.editRegion();
    ASSERT_EQ(1u, scenario->getRegion()->parts().size());
    EXPECT_EQ(5u, scenario->getRegion()->parts()[0].size()) << "closed ring";
    EXPECT_EQ(10, scenario->getRegion()->GetBBox2d().max[1]);
}

TEST_F(Explorer, SelectedRegionsAreDrawnWhileThePanelIsShown)
{
    auto a = record(L""), b = record(L"");
    a->setRegion(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(0, 0, 1, 1)));
    b->setRegion(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(5, 5, 6, 6)));
    store()->addScenario(L"A", a);
    store()->addScenario(L"B", b);
    m_explorer.update(false);
    selectNames({"A", "B"});
    EXPECT_TRUE(kvo::RegionSelector::Drawn().empty()) << "hidden panel";
    m_explorer.show();
    ASSERT_EQ(2u, kvo::RegionSelector::Drawn().size());
    EXPECT_EQ(a->getRegion(), kvo::RegionSelector::Drawn()[0]->region());
    selectNames({"B"});
    ASSERT_EQ(1u, kvo::RegionSelector::Drawn().size());
    EXPECT_EQ(b->getRegion(), kvo::RegionSelector::Drawn()[0]->region());
    // A refresh that leaves nothing selected draws nothing: the scenario was deleted elsewhere,
    // or the refresh does not keep the selection.
    store()->deleteScenario(L"B");
    m_explorer.update(true);
    EXPECT_TRUE(kvo::RegionSelector::Drawn().empty()) << "B's region is gone with B";
    selectNames({"A"});
    ASSERT_EQ(1u, kvo::RegionSelector::Drawn().size());
    m_explorer.update(false);
    EXPECT_TRUE(kvo::RegionSelector::Drawn().empty()) << "nothing selected";
    // One that keeps the selection keeps its drawing.
    selectNames({"A"});
    m_explorer.update(true);
    ASSERT_EQ(1u, kvo::RegionSelector::Drawn().size());
    EXPECT_EQ(a->getRegion(), kvo::RegionSelector::Drawn()[0]->region());
    m_explorer.hide();
    EXPECT_TRUE(kvo::RegionSelector::Drawn().empty());
}

// The name field of the editor's name page.
QLineEdit* nameField(kvo::ScenarioEditor& editor)
{
    return editor.findChild<QLineEdit*>("leName");
}

// A new record starts without an area of interest; these scenarios cover the entire model.
void takeEntireModel(kvo::ScenarioEditor& editor)
{
    editor.findChild<QCheckBox*>("cbEntireModel")->setChecked(true);
}

TEST_F(Explorer, AddAndEditRunTheEditorAndSaveWhatItAccepted)
{
    store()->addScenario(L"Harbour", record(L""));
    m_explorer.update(false);
    const QString storeFile = QString::fromStdWString(m_model->getUnverDataFolder()) + "Scenarios.json";
    ymrtest::MessageBoxAnswerer boxes;

    // A taken name is refused in the editor's box; the editor stays open until cancelled.
    QStringList titles;
    onModal<kvo::ScenarioEditor>([&titles, &boxes](kvo::ScenarioEditor& editor) {
        titles << editor.windowTitle();
        takeEntireModel(editor);
        nameField(editor)->setText("Harbour");
        editor.accept();
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(1, boxes.seen().size());
        editor.reject();
    });
    m_explorer.form().actionAdd->trigger();
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_TRUE(boxes.seen()[0].startsWith("Invalid Input|The name, 'Harbour', you entered for this Scenario "
                                           "already exists."))
        << boxes.seen()[0].toStdString();
    EXPECT_EQ(QStringList({"Harbour"}), column(0));
    EXPECT_FALSE(QFile::exists(storeFile)) << "nothing accepted, nothing saved";

    onModal<kvo::ScenarioEditor>([&titles](kvo::ScenarioEditor& editor) {
        titles << editor.windowTitle();
        takeEntireModel(editor);
        nameField(editor)->setText("Old Town");
        editor.accept();
    });
    m_explorer.form().actionAdd->trigger();
    EXPECT_EQ(QStringList({"Harbour", "Old Town"}), column(0));
    ASSERT_TRUE(QFile::exists(storeFile));
    QFile file(storeFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"Old Town\""));

    // Return with two rows selected does nothing; with one it edits that one.
    selectNames({"Harbour", "Old Town"});
    QTest::keyClick(&m_explorer, Qt::Key_Return);
    EXPECT_EQ(2, titles.size());
    selectNames({"Harbour"});
    onModal<kvo::ScenarioEditor>([&titles](kvo::ScenarioEditor& editor) {
        titles << editor.windowTitle();
        EXPECT_EQ("Harbour", nameField(editor)->text());
        nameField(editor)->setText("Quay");
        editor.accept();
    });
    QTest::keyClick(&m_explorer, Qt::Key_Return);
    EXPECT_EQ(QStringList({"Create Scenario", "Create Scenario", "Edit Scenario"}), titles);
    EXPECT_EQ(QStringList({"Old Town", "Quay"}), column(0));
    EXPECT_EQ(QStringList({"Quay"}), m_explorer.selectedScenarioNames()) << "the renamed one stays selected";
    EXPECT_FALSE(store()->isScenario(L"Harbour"));
    EXPECT_FALSE(column(1)[1].isEmpty()) << "the editor stamped the edit date";
}

TEST_F(Explorer, ZoomLooksDownOnTheSelectedAreasOrTheWholeModel)
{
    kvo::api::NewCityModelConfig config;
    config.modelCSCode = L"XY-M";
    config.boundary = ymr::makeBox2d(-1000, -500, 1000, 500);
    const auto model = createModel(L"Local", config);
    ASSERT_TRUE(model);
    kvo::KvoDocument document("Local", QString::fromStdWString(modelPath(L"Local")));
    auto city = std::make_unique<kvo::ModelCity>();
    city->SetCoreCityModel(model);
    document.SetCityModel(std::move(city));
    document.SetView(std::make_unique<kvo::KvoView>());
    m_app.SetActiveDocument(&document);
    store()->initialize(model.get());
    auto a = record(L""), b = record(L"");
    a->setRegion(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(0, 0, 100, 40)));
    b->setRegion(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(200, 60, 300, 100)));
    store()->addScenario(L"A", a);
    store()->addScenario(L"B", b);
    store()->addScenario(L"Whole", record(L""));
    ScenarioExplorer& explorer = m_explorer;
    explorer.update(false);
    auto select = [&explorer](std::initializer_list<int> rows) {
        explorer.form().twScenarios->clearSelection();
        for (int row : rows) {
            explorer.form().twScenarios->selectionModel()->select(
                explorer.form().twScenarios->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };
    kvo::RGXCamera& camera = document.GetView()->graphicsContext()->camera();
    const struct
    {
        std::initializer_list<int> rows;
        double centreX, centreY;
    } cases[] = {
        {{0}, 50, 20},
        {{0, 1}, 150, 50},
        {{0, 2}, 0, 0}, // the scenario without an area stands for the model's boundary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centreX);
        select(c.rows);
        explorer.form().actionZoom->trigger();
        double eye[3], target[3];
        camera.getEyePosition(eye);
        camera.getLookAt(target);
        EXPECT_NEAR(c.centreX, target[0], 1e-9);
        EXPECT_NEAR(c.centreY, target[1], 1e-9);
        EXPECT_NEAR(c.centreX, eye[0], 1e-9) << "straight down";
        EXPECT_GT(eye[2], target[2]);
    }
    // The whole box is in sight: its corner's angle off the view axis is within half the field.
    double eye[3], target[3];
    camera.getEyePosition(eye);
    camera.getLookAt(target);
    const double offAxis =
        std::atan2(std::hypot(1000.0, 500.0), eye[2] - target[2]) * 180 / 3.141592653589793;
    EXPECT_LT(offAxis, camera.fieldOfView() / 2);
    m_app.SetActiveDocument(nullptr);
    store()->initialize(nullptr);
}

} // namespace
