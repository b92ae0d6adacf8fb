// The area-of-interest and home-position pages, alone and inside the editor, against a host with
// an open model and its 3D view over a flat ground (the view renders the thumbnails).

#include "../Core/ScenarioViewFixture.h"
#include "EditorTestSupport.h"

#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/UI/AOISettings.h"
#include "scenario_plugin/UI/HomePosition.h"
#include "scenario_plugin/UI/ScenarioEditor.h"

#include "YMR_Framework/CityExtentWidget.h"
#include "YMR_Framework/ViewPointSelector.h"
#include "support/MessageBoxAnswerer.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {

using kvo::CityExtentWidget;
using kvo::Scenario;

// Builds the region type that Scenario::setRegion and the scene picker use from two corners. The
// corners go in as min and max unsorted, so callers pass the smaller coordinates first.
kvo::GeometryBufferPtr square(double x0, double y0, double x1, double y1)
{
    ymr::BBox2d b;
    b.min[0] = x0;
    b.min[1] = y0;
    b.max[0] = x1;
    b.max[1] = y1;
    return kvo::GeometryBuffer::FromBBox(b);
}

// Opens a document in a local coordinate system, with the ground at z = 10 and the camera at a
// known place, so that the tests can compare world coordinates directly.
class AreaAndHomePages : public ymrtest::ScenarioViewFixture
{
protected:
    void SetUp() override
    {
        ymrtest::ScenarioViewFixture::SetUp();
        // In a local system the view's world is the model's own; the ground lies at z = 10.
        openDocument(L"XY-M");
        // The eye stands 500 away from the middle of the ground, at height 300. Tests below rely
        // on these numbers, both for the restored view and for the place where the view point
        // selector starts.
        const double eye[3] = {0, -500, 300}, target[3] = {0, 0, 10}, up[3] = {0, 0, 1};
        camera().setViewPoint(eye, target, up);
    }
    // The scene picker and the scenario manager are reached statically and outlive a test. The
    // pickers set below capture locals by reference, so one left in place would refer to variables
    // that are gone. Both names are deleted whether or not the test stored them.
    void TearDown() override
    {
        CityExtentWidget::setScenePicker(nullptr);
        for (const wchar_t* name : {L"Harbour", L"Stored"}) {
            kvo::ScenarioManager::Instance()->deleteScenario(name);
        }
        ymrtest::ScenarioViewFixture::TearDown();
    }
    // Goes through the document's view, so it needs openDocument() to have run first.
    kvo::RGXCamera& camera() { return document->GetView()->graphicsContext()->camera(); }
    std::array<double, 3> eye()
    {
        std::array<double, 3> e;
        camera().getEyePosition(e.data());
        return e;
    }

    ymrtest::MessageBoxAnswerer boxes;
};

TEST_F(AreaAndHomePages, OpeningGivesANewRecordItsDefaultHomeAndOkStoresItsPicture)
{
    // The store of an earlier run of the editor: the area came from a script, the home did not.
    auto record = std::make_shared<Scenario>();
    // An area without a home position is the state in which the editor has to work out a default
    // home.
    record->setRegion(square(0, 0, 100, 100));
    // The empty name stands for a record that is not stored yet. Constructing the editor is enough
    // to load its pages; nothing here runs it modally.
    kvo::ScenarioEditor editor(record, QString(), nullptr);
    EXPECT_TRUE(record->isHomePositionInitialized()) << "opening gives a record its default home at once";
    auto* home = editor.findChild<kvo::HomePosition*>();
    ASSERT_TRUE(home);
    EXPECT_FALSE(home->thumbnail().empty());
    EXPECT_FALSE(home->form().homePosLabel->pixmap(Qt::ReturnByValue).isNull());
    // The picture is rendered through the view's own camera, which has to move to the home
    // position for it. The comparison is exact, so the old camera must come back unchanged and not
    // just nearly so.
    EXPECT_EQ((std::array<double, 3>{0, -500, 300}), eye()) << "the view is put back after the picture";
    EXPECT_TRUE(record->getHomeThumbnail().empty()) << "the picture waits for Ok";

    editor.findChild<QLineEdit*>("leName")->setText("Harbour");
    // click() runs the Ok handling before it returns, so the outcome can be checked at once. A
    // refusal would show up as a message box, whose text the next line prints.
    editor.form().buttonBox->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join('\n').toStdString();
    EXPECT_EQ(home->thumbnail(), record->getHomeThumbnail());
    EXPECT_EQ(home->cameraPosition().v, record->getCameraPosition().v);
    // This compares pointers: the manager must hold the very record the editor was given, not a
    // copy of it.
    EXPECT_EQ(record, kvo::ScenarioManager::Instance()->getScenario(L"Harbour"));
}

// The default home of an area looks from above its far corner, as high again as the area's
// diagonal, at its middle on the ground (z = 10). The pick happens inside the editor's modal run,
// which goes on afterwards.
TEST_F(AreaAndHomePages, PickingAnAreaResetsTheHomeShownButNotTheRecord)
{
    auto record = std::make_shared<Scenario>();
    record->setRegion(square(0, 0, 100, 100));
    // A home that differs from the default in each coordinate. Its height of 3 shows further down
    // that the record is still untouched.
    record->setHomePosition({{{1, 2, 3}}}, {{{4, 5, 6}}});
    ASSERT_TRUE(kvo::ScenarioManager::Instance()->addScenario(L"Stored", record));
    kvo::ScenarioEditor editor(record, "Stored", nullptr);
    bool hiddenWhilePicking = false;
    // Stands in for the interactive pick: it hands back a larger area, says that the model is
    // still open, and returns true for a completed pick.
    CityExtentWidget::setScenePicker([&](int, kvo::GeometryBufferPtr& region, bool& modelClosed) {
        hiddenWhilePicking = editor.isHidden();
        region = square(0, 0, 200, 200);
        modelClosed = false;
        return true;
    });
    auto* pick = editor.findChild<QPushButton*>("pbSelectInScene");
    auto* home = editor.findChild<kvo::HomePosition*>();
    ASSERT_TRUE(pick && home);
    // The picked area is 200 by 200, so its diagonal is about 282.84. With the ground at 10 the
    // eye is expected at a height of about 292.84.
    const double d = std::sqrt(2.0) * 200.0;
    bool shownAgain = false;
    // Queued before exec(), so the click happens once the modal loop is running.
    QTimer::singleShot(0, [&] {
        pick->click();
        shownAgain = editor.isVisible();
        // 200 is the area's larger x, the far corner; the target's y of 100 is the middle of the
        // area.
        EXPECT_NEAR(200.0, home->cameraPosition()[0], 1e-9);
        EXPECT_NEAR(10.0 + d, home->cameraPosition()[2], 1e-9);
        EXPECT_NEAR(100.0, home->cameraTarget()[1], 1e-9);
        EXPECT_EQ(3.0, record->getCameraPosition()[2]) << "the record waits for Ok";
        EXPECT_EQ(100.0, record->getRegion()->GetBBox2d().max[0]);
        // Back through the event loop first: the run must still be going.
        QTimer::singleShot(0, editor.form().buttonBox->button(QDialogButtonBox::Ok), &QPushButton::click);
    });
    // Hiding a dialog normally ends its exec(). Getting Accepted here shows that the run lasted
    // through the pick, until the queued click on Ok.
    EXPECT_EQ(QDialog::Accepted, editor.exec());
    EXPECT_TRUE(hiddenWhilePicking);
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(200.0, record->getRegion()->GetBBox2d().max[0]);
    EXPECT_NEAR(10.0 + d, record->getCameraPosition()[2], 1e-9);
}

// A pick that fails because the model was closed must end the editor as a cancel, and the editor
// must not be shown again.
TEST_F(AreaAndHomePages, AModelClosedDuringAPickRejectsTheEditor)
{
    auto record = std::make_shared<Scenario>();
    kvo::ScenarioEditor editor(record, QString(), nullptr);
    editor.show();
    CityExtentWidget::setScenePicker([&](int, kvo::GeometryBufferPtr&, bool& modelClosed) {
        modelClosed = true;
        return false;
    });
    editor.findChild<QPushButton*>("pbSelectInScene")->click();
    EXPECT_EQ(QDialog::Rejected, editor.result());
    EXPECT_FALSE(editor.isVisible());
}

// Makes three picks in turn: one accepted, one cancelled and one cut short by the document
// closing. Each must be reported once, and the last two must leave the position and picture of the
// first in place.
TEST_F(AreaAndHomePages, SetHomeTakesThePickedViewPointAndReportsHowThePickEnded)
{
    auto record = std::make_shared<Scenario>();
    // The record brings its own home, so loading it gives a first picture to compare with. Its
    // height of 200 also differs from the camera's 300, which tells the two apart in the selector.
    record->setHomePosition({{{0, -100, 200}}}, {{{0, 0, 10}}});
    kvo::HomePosition page;
    page.loadSettings(record, "Stored");
    const std::string first = page.thumbnail();
    ASSERT_FALSE(first.empty());

    QList<bool> finished;
    QObject::connect(&page, &kvo::HomePosition::finishedInteractiveDefinition,
                     [&](bool modelClosed) { finished << modelClosed; });

    // This has to be set up before the click, because the click does not return until the selector
    // has closed.
    ymrtest::whenModal<kvo::ViewPointSelector>([](kvo::ViewPointSelector* selector) {
        EXPECT_EQ(300.0, selector->viewPoint().eyePoint[2]) << "starts at the view's camera";
        // Level, towards the horizon: sky over ground, unlike the picture from above.
        selector->setViewPoint({{{{50, 50, 400}}}, {{{50, 2000, 400}}}});
        selector->accept();
    });
    page.form().homePosButton->click();
    EXPECT_EQ((std::array<double, 3>{50, 50, 400}), page.cameraPosition().v);
    EXPECT_NE(first, page.thumbnail()) << "a new picture from the new camera";

    const std::string second = page.thumbnail();
    ymrtest::whenModal<kvo::ViewPointSelector>([](kvo::ViewPointSelector* selector) { selector->reject(); });
    page.form().homePosButton->click();
    // Nothing here accepts or rejects the selector: losing the active document has to end it.
    ymrtest::whenModal<kvo::ViewPointSelector>(
        [this](kvo::ViewPointSelector*) { app.SetActiveDocument(nullptr); });
    page.form().homePosButton->click();
    // A cancelled pick reports false just as an accepted one does; the flag tells whether the
    // model closed, not whether a position was chosen.
    EXPECT_EQ((QList<bool>{false, false, true}), finished);
    EXPECT_EQ((std::array<double, 3>{50, 50, 400}), page.cameraPosition().v);
    EXPECT_EQ(second, page.thumbnail());

    QString error;
    // Until this call the record still has its old home. The target written is the one from the
    // first pick, which came through the two failed ones.
    ASSERT_TRUE(page.applySettings(record, error, true));
    EXPECT_EQ((std::array<double, 3>{50, 2000, 400}), record->getCameraLookAt().v);
    EXPECT_EQ(second, record->getHomeThumbnail());
}

} // namespace
