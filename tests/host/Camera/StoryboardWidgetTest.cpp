/*
 * Tests the storyboard panel through the widget that hosts it: Qt mouse, key and tooltip events go
 * in, and the checks read the panel's tiles, scroll, selection and playback, the undo queue and
 * the shot editor. Positions are fixed pixels, so the tests depend on the widget's size and the
 * tile layout. Tests that work on shots build a sequence with sequenceWith and expand it by a
 * click first. Playback moves by advancing a simulated clock and calling the widget's frame by
 * hand.
 */
#include "host/Camera/StoryboardWidget.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Undo/UndoQueue.h"

#include "support/RecordingCameraController.h"
#include "support/RecordingRenderer.h"
#include "support/RecordingShotEditor.h"
#include "support/SimulatedClock.h"
#include "support/VireoPoses.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using Vireo::Storyboard;

// The panel in its widget, 600 × 400, driven by synthetic Qt events. Sequence tiles lie at y 94
// (x 94 + 134 i), the expanded sequence's shots at y 197 (x 63 + 70 i), the control bar at y 258.
class StoryboardWidgetTest : public ::testing::Test
{
protected:
    // The panel gets its camera, renderer, editor and queue before Initialize. The events are
    // processed last, so that the show and the resize have reached the widget before a test
    // clicks.
    void SetUp() override
    {
        host.camera = ymrtest::lookAt({0, -10, 0}, {0, 0, 0});
        panel.SetCameraController(&host);
        panel.SetRenderer(&renderer);
        panel.SetShotEditor(&editor);
        panel.SetUndoQueue(&queue);
        panel.Initialize();
        panel.SetVisible(true);
        widget.resize(600, 400);
        widget.show();
        QApplication::processEvents();
    }
    void TearDown() override { panel.Shutdown(); }

    void move(int x, int y, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    void click(int x, int y)
    {
        move(x, y);
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    // Shots are named 1, 2, 3 and so on, which lets order() spell out their sequence. Appending
    // this way leaves the undo queue empty, so tests can count steps from zero.
    Vireo::Sequence* sequenceWith(int shots)
    {
        auto* s = new Vireo::Sequence();
        s->SetPathMode(0);
        for (int i = 0; i < shots; ++i) {
            auto* shot = new Vireo::Shot(ymrtest::lookAt({double(i), -10, 0}, {double(i), 0, 0}));
            shot->name = std::to_wstring(i + 1);
            s->AppendShot(shot);
        }
        panel.AppendSequence(s);
        return s;
    }
    static std::wstring order(const Vireo::Sequence* s)
    {
        std::wstring out;
        for (size_t i = 0; i < s->GetShotCount(); ++i) {
            out += s->GetShot(i)->name;
        }
        return out;
    }

    // Members are destroyed in reverse order: the widget goes before the panel it points to, and
    // the panel before the objects handed to it.
    Vireo::UndoQueue queue;
    ymrtest::RecordingCameraController host;
    ymrtest::RecordingRenderer renderer;
    ymrtest::RecordingShotEditor editor;
    Storyboard panel;
    ymr::host::StoryboardWidget widget{&panel};
};

TEST_F(StoryboardWidgetTest, ResizingLaysTheStripOutForTheViewWidth)
{
    for (int i = 0; i < 8; ++i) {
        sequenceWith(1);
    }
    std::vector<double> edges;
    for (const Vireo::SequenceTile& tile : panel.GetSequenceTiles()) {
        edges.push_back(tile.rect.Min().x);
    }
    // Nine tiles for eight sequences, as the add tile counts too. Full tiles are 134 apart (30,
    // 164, 298); those that do not fit are stacked 5 apart from 415 to 435. In the wider view the
    // fourth tile leaves the stack for 298 + 134 = 432.
    EXPECT_EQ(edges, (std::vector<double>{30, 164, 298, 415, 420, 425, 430, 435, 569}));
    widget.resize(900, 400);
    QApplication::processEvents();
    panel.Refresh();
    EXPECT_EQ(panel.GetSequenceTiles()[3].rect.Min().x, 432) << "room for one more unstacked tile";
}

TEST_F(StoryboardWidgetTest, ClickOnTheAddTileMakesASequenceWithOneShotAndOpensTheEditor)
{
    // With no sequence yet, the add tile takes the first place in the strip.
    click(40, 94);
    Vireo::StoryboardModel* model = panel.GetModel();
    ASSERT_EQ(model->GetSequenceCount(), 1u);
    EXPECT_EQ(model->GetSequence(0)->GetShotCount(), 1u);
    EXPECT_EQ(queue.Count(), 1u) << "one undoable step";
    EXPECT_EQ(editor.GetShot(), model->GetSequence(0)->GetShot(0));
    EXPECT_TRUE(editor.visible);

    // A click away from the panel is left to the view.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(500, 380), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    // Qt events start out accepted, so false means that the widget turned the press down.
    EXPECT_FALSE(press.isAccepted());
}

TEST_F(StoryboardWidgetTest, DragWithTheModifierReordersShots)
{
    Vireo::Sequence* s = sequenceWith(3);
    click(94, 94); // expand
    ASSERT_EQ(panel.GetShotTiles().size(), 4u);
    QTest::keyPress(&widget, Qt::Key_Control);
    move(203, 197);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(203, 197));
    // The third shot, at x 203, is dragged in small steps to the left of the first one's centre at
    // 63. The many moves must still end up as one undo step.
    for (int x = 190; x >= 30; x -= 20) {
        move(x, 197, Qt::LeftButton);
    }
    move(28, 197, Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(28, 197));
    QTest::keyRelease(&widget, Qt::Key_Control);
    EXPECT_EQ(order(s), L"312");
    EXPECT_EQ(queue.Count(), 1u);
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(order(s), L"123");
}

TEST_F(StoryboardWidgetTest, ThreePixelsOfTravelScrollInsteadOfClicking)
{
    for (int i = 0; i < 6; ++i) {
        sequenceWith(1);
    }
    move(228, 94);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(228, 94));
    move(226, 94, Qt::LeftButton);
    EXPECT_EQ(panel.GetSequenceScroll(), 0) << "2 px";
    move(223, 94, Qt::LeftButton);
    // The scroll is the 3 px from 226 to 223; the 2 px below the threshold are not added
    // afterwards.
    EXPECT_EQ(panel.GetSequenceScroll(), -3) << "past the threshold the strip follows";
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(223, 94));
    EXPECT_EQ(panel.GetSelectedSequence(panel.GetModel()), nullptr) << "a drag is no click";
}

// The tooltip the widget shows with the pointer at x, y, as a reader of it sees it: a label
// showing its text as rich text when Qt takes it for markup.
QString shownToolTip(QWidget& widget, int x, int y)
{
    // Hides the tip of an earlier call, so that its label is not read as the answer to this one.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(x, y), widget.mapToGlobal(QPoint(x, y)));
    QApplication::sendEvent(&widget, &help);
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || !label->isVisible() || label->objectName() != QLatin1String("qtooltip_label")) {
            continue;
        }
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (!rich) {
            return label->text();
        }
        // Going through a document gives the text after markup is applied: tags vanish, entities
        // are decoded and runs of spaces collapse.
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return QString();
}

// Shot and storyboard names, which other members may have written, show as written.
TEST_F(StoryboardWidgetTest, ToolTipsShowNamesAsWritten)
{
    // Each name would change if taken for markup: tags would vanish, &amp; would turn into a plain
    // ampersand, and the three spaces before &Jerry would shrink to one.
    const std::wstring names[] = {L"<b>Harbour</b>", L"<img src=\"x.png\"> & <i>co</i>", L"A & B &amp; C",
                                  L"&Tom   &Jerry", L"<p style='color:red'>West</p>"};
    Vireo::Sequence* s = sequenceWith(1);
    click(94, 94); // expand
    ASSERT_EQ(panel.GetShotTiles().size(), 2u);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(QString::fromStdWString(name).toStdString());
        s->GetShot(0)->name = name;
        s->name = name;
        move(63, 197);
        EXPECT_EQ(panel.GetToolTip(), name);
        EXPECT_EQ(shownToolTip(widget, 63, 197), QString::fromStdWString(name));
        move(94, 94);
        const std::wstring sequenceTip = panel.GetToolTip();
        // The sequence's tip may put text before the name, so only its end is compared. The size
        // check comes first to keep the subtraction from wrapping around.
        ASSERT_TRUE(sequenceTip.size() > name.size() &&
                    sequenceTip.substr(sequenceTip.size() - name.size()) == name);
        EXPECT_EQ(shownToolTip(widget, 94, 94), QString::fromStdWString(sequenceTip));
    }
}

TEST_F(StoryboardWidgetTest, KeysAndFramesPlayTheStoryboard)
{
    ymrtest::SimulatedClock clock;
    Vireo::Sequence* s = sequenceWith(2);
    QTest::keyClick(&widget, Qt::Key_Space);
    ASSERT_TRUE(panel.IsPlaying());
    EXPECT_EQ(panel.GetCurrentShot(), s->GetShot(0));
    for (int frame = 0; frame < 3 * 32; ++frame) {
        // 1/32 is exact in binary, so 96 steps add up to exactly 3 s.
        clock.advance(1.0 / 32.0);
        widget.frame();
    }
    EXPECT_EQ(panel.GetCurrentShot(), s->GetShot(1)) << "the next shot after 3 s of frames";
    QTest::keyClick(&widget, Qt::Key_Space);
    EXPECT_TRUE(panel.IsPaused());
    QTest::keyClick(&widget, Qt::Key_Escape);
    EXPECT_FALSE(panel.IsPaused());
    EXPECT_FALSE(panel.IsPlaying());
    EXPECT_EQ(ymr::host::StoryboardWidget::KeyCode(Qt::Key_A), 0);
}

} // namespace
