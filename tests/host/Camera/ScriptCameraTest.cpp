/*
 * Drives the scripted camera the way a script does: the tests evaluate JavaScript against a global
 * named camera and check the values or error messages that come back. The fixture gives each test
 * a new engine and camera with the same start pose, so no recording, shot or undo step carries
 * over. Code goes through one of two helpers: run for code that must succeed, error for code that
 * should throw. The program has its own main because the Qt application object is made before the
 * tests run.
 */
#include "host/Camera/ScriptCamera.h"

#include <QCoreApplication>
#include <QScriptEngine>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ScriptCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // By default the engine does not own an object wrapped like this, so the camera stays a
        // plain member of the fixture.
        m_engine.globalObject().setProperty("camera", m_engine.newQObject(&m_camera));
        run("camera.setPose({eye: [0, -200, 60], target: [0, 0, 0], up: [0, 0, 1]});");
    }
    QScriptValue run(const QString& code)
    {
        const QScriptValue result = m_engine.evaluate(code);
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value. The test goes on with whatever the code gave.
        EXPECT_FALSE(m_engine.hasUncaughtException())
            << code.toStdString() << "\n  threw: " << result.toString().toStdString();
        m_engine.clearExceptions();
        return result;
    }
    // The message of the error the code throws, empty when it throws none.
    QString error(const QString& code)
    {
        const QScriptValue result = m_engine.evaluate(code);
        const QString message = m_engine.hasUncaughtException() ? result.toString() : QString();
        m_engine.clearExceptions();
        return message;
    }

    QScriptEngine m_engine;
    ymr::host::ScriptCamera m_camera;
};

TEST_F(ScriptCameraTest, RecordsAGestureIntoAShotOfKeys)
{
    ASSERT_TRUE(run("camera.startRecording('walk')").toBool());
    EXPECT_FALSE(run("camera.startRecording('again')").toBool()) << "one recording at a time";
    // The drag runs sideways, with y fixed at 384, so the eye circles the pivot and its horizontal
    // distance stays at the 200 of the start pose.
    const QScriptValue poses = run("camera.navigate('orbit', [512, 384], [768, 384], 4, 0.4)");
    ASSERT_EQ(poses.property("length").toInt32(), 4);
    for (int i = 0; i < 4; ++i) {
        const QScriptValue eye = poses.property(i).property("eye");
        const double d = std::hypot(eye.property(0).toNumber(), eye.property(1).toNumber());
        EXPECT_NEAR(d, 200.0, 1e-9) << "the orbit keeps the distance to the pivot, frame " << i;
    }
    const QScriptValue shot = run("camera.finishRecording()");
    EXPECT_EQ(shot.property("type").toInt32(), 10);
    EXPECT_EQ(shot.property("name").toString(), "walk");
    EXPECT_NEAR(shot.property("duration").toNumber(), 0.4, 1e-9);
    ASSERT_EQ(shot.property("keys").property("length").toInt32(), 5) << "the start pose and four frames";
    EXPECT_NEAR(shot.property("keys").property(4).property("time").toNumber(), 0.4, 1e-9);
    EXPECT_EQ(run("camera.pose().eye[0]").toNumber(),
              poses.property(3).property("eye").property(0).toNumber());

    EXPECT_EQ(run("camera.shotCount()").toInt32(), 1);
    EXPECT_TRUE(run("camera.undo()").toBool());
    EXPECT_EQ(run("camera.shotCount()").toInt32(), 0);
    EXPECT_TRUE(run("camera.redo()").toBool());
    EXPECT_EQ(run("camera.shotCount()").toInt32(), 1);
}

TEST_F(ScriptCameraTest, PlaysAPathSequenceFrameByFrame)
{
    ASSERT_EQ(run("camera.addSequence('Tour', ["
                  "  {eye: [0, -100, 30], target: [0, 0, 0], duration: 2},"
                  "  {eye: [100, 0, 30], target: [0, 0, 0], duration: 2},"
                  "  {eye: [0, 100, 30], target: [0, 0, 0]}], true)")
                  .toInt32(),
              3);
    EXPECT_FALSE(run("camera.play('Elsewhere')").toBool());
    ASSERT_TRUE(run("camera.play('Tour')").toBool());
    const QScriptValue frames = run("camera.runFrames(100, 10)");
    const int n = frames.property("length").toInt32();
    EXPECT_EQ(n, 40) << "4 s at 10 frames a second, then playback ends on its own";
    const auto eye = [&frames](int i, int axis) {
        return frames.property(quint32(i)).property("eye").property(quint32(axis)).toNumber();
    };
    EXPECT_EQ(frames.property(0).property("shot").toString(), "Tour 1");
    EXPECT_EQ(frames.property(25).property("shot").toString(), "Tour 2");
    // Frame i shows the moment (i + 1) / 10 s: frame 19 is at 2.0 s, and the last one, 39, at 4.0
    // s.
    EXPECT_NEAR(eye(19, 0), 100.0, 1.0) << "at the second pose after 2 s";
    EXPECT_NEAR(eye(n - 1, 1), 100.0, 1e-6) << "ends at the last pose";
    for (int i = 1; i < n; ++i) {
        const double step = std::hypot(eye(i, 0) - eye(i - 1, 0), eye(i, 1) - eye(i - 1, 1));
        // Neighbouring poses lie about 141 apart with 20 frames between them, so 7 a frame on
        // average. The limit leaves room for easing but not for a jump.
        EXPECT_LT(step, 20.0) << "a smooth flight, frame " << i;
    }
    EXPECT_EQ(run("camera.runFrames(5, 10).length").toInt32(), 0) << "nothing plays any more";
    EXPECT_TRUE(error("camera.addSequence('Bad', [{eye: [0, 0, 0]}], true)").contains("pose 0"));
    EXPECT_TRUE(error("camera.runFrames(0, 10)").contains("at least one frame"));
}

TEST_F(ScriptCameraTest, BadCallsSayWhy)
{
    EXPECT_TRUE(error("camera.navigate('spin', [0, 0], [1, 1], 3, 1)").contains("unknown gesture 'spin'"));
    EXPECT_TRUE(error("camera.navigate('pan', [0], [1, 1], 3, 1)").contains("[x, y]"));
    EXPECT_TRUE(error("camera.navigate('pan', [0, 0], [1, 1], 0, 1)").contains("at least one frame"));
    EXPECT_TRUE(error("camera.finishRecording()").contains("no recording runs"));
    EXPECT_TRUE(error("camera.setPose({target: [0, 0, 0]})").contains("eye and target"));
    EXPECT_FALSE(run("camera.cancelRecording()").toBool());
    // The pose set in SetUp is no undoable step, so a new camera has nothing to undo.
    EXPECT_FALSE(run("camera.undo()").toBool());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
