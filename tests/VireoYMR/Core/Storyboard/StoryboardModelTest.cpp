/*
 * Exercises sequences, shots and the storyboard model on their own, without a panel. A sequence
 * owns its shots and a model its sequences, so objects are made with new and handed over, and the
 * calls that add or move them are tried with null and with targets that are elsewhere. In path
 * mode a sequence also builds a camera path from its shots and writes computed timing back into
 * them. In mode 0 the shots stand alone and the duration is a plain sum that can be worked out by
 * hand.
 */
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Vireo;

namespace {

// The caller owns the result until a sequence takes it. The duration is left at its default of
// 3.0, which several expected totals rely on.
Shot* shotAt(double x, const wchar_t* name = L"")
{
    auto* s = new Shot(ymrtest::lookAt({x, -10, 0}, {x, 0, 0}));
    s->name = name;
    return s;
}

// Three shots 12 units apart; the first fixes the duration, so the path has a cruise speed.
std::unique_ptr<Sequence> pathSequence(int middleTimingMode, double middleSpeed, double middleDuration)
{
    auto s = std::make_unique<Sequence>();
    Shot* a = shotAt(0);
    a->timingMode = PathKey::DurationGiven;
    a->duration = 4.0;
    Shot* b = shotAt(12);
    // The middle shot is the one under test: its mode decides which of its two values the path may
    // overwrite.
    b->timingMode = middleTimingMode;
    b->speed = middleSpeed;
    b->duration = middleDuration;
    // A new sequence is in path mode, so appending the three shots also builds the path.
    s->AppendShots({a, b, shotAt(24)});
    return s;
}

TEST(Sequence, RebuildPathWritesBackOnlyWhatTheTimingModeLeavesOpen)
{
    struct Case
    {
        const char* name;
        int mode;
        bool speedWritten, durationWritten;
    } cases[] = {
        {"carried speed: both computed", PathKey::CarrySpeed, true, true},
        {"duration given: the speed", PathKey::DurationGiven, true, false},
        {"speed given: the duration", PathKey::SpeedGiven, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = pathSequence(c.mode, 7.0, 2.5);
        const Shot* b = s->GetShot(1);
        const CameraPath& path = *s->GetPath();
        // 7.0 and 2.5 act as markers: a value still equal to its marker was not written back. With
        // the duration given, 2.5 must survive and the speed must change.
        EXPECT_EQ(b->speed == 7.0, !c.speedWritten);
        EXPECT_EQ(b->duration == 2.5, !c.durationWritten);
        EXPECT_DOUBLE_EQ(b->speed, path.GetKeySpeed(1));
        EXPECT_DOUBLE_EQ(b->duration, path.GetKeyDuration(1, false));
        EXPECT_EQ(s->GetShot(2)->duration, 3.0) << "the last key has no segment";
        // The shots share one path object, and key i belongs to shot i, so pathIndex must follow
        // the shot's place in the sequence.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(s->GetShot(i)->path, s->GetPath());
            EXPECT_EQ(s->GetShot(i)->pathIndex, int(i));
            EXPECT_EQ(s->GetShot(i)->type, Shot::kTypePathKey);
        }
        EXPECT_DOUBLE_EQ(s->GetDuration(), path.GetDuration());
    }
}

TEST(Sequence, AppendingOutsidePathModeKeepsTypesAndBuildsNoPath)
{
    Sequence s;
    EXPECT_EQ(s.GetDuration(), 0.0) << "a path-mode sequence before its first shot";
    // Path mode is left before the first append, since appending in path mode would turn both
    // shots into path keys.
    s.SetPathMode(0);
    Shot* a = shotAt(0, L"Intro");
    a->type = 6;
    a->pauseTime = 0.5;
    s.AppendShots({a, shotAt(5, L"Intro 2")});
    EXPECT_EQ(a->type, 6);
    EXPECT_FALSE(s.HasPath());
    EXPECT_DOUBLE_EQ(s.GetDuration(), 3.0 + 0.5 + 3.0);
    EXPECT_EQ(s.FindShot(L"Intro 2"), s.GetShot(1));
    EXPECT_EQ(s.FindShot(L"Intr"), nullptr) << "a prefix is not a match";
    EXPECT_EQ(s.GetShot(2), nullptr);
    EXPECT_EQ(s.IndexOfShot(nullptr), Sequence::npos);
}

TEST(Sequence, ScaleToDurationStretchesTimesAndLeavesUnsetSpeeds)
{
    Sequence s;
    s.SetPathMode(0);
    Shot* a = shotAt(0);
    a->speed = 4.0;
    a->pauseTime = 1.0;
    a->transitionTime = 0.5;
    Shot* b = shotAt(5); // speed unset
    s.AppendShots({a, b});
    // The durations give 3.0 + 3.0 and the pause 1.0; the transition time of 0.5 is not counted.
    ASSERT_DOUBLE_EQ(s.GetDuration(), 7.0);
    // The factor is 14 / 7 = 2: times double and the speed halves from 4 to 2, which keeps the
    // distance covered the same. An unset speed is a marker and not a number to divide.
    EXPECT_TRUE(s.ScaleToDuration(14.0));
    EXPECT_DOUBLE_EQ(a->duration, 6.0);
    EXPECT_DOUBLE_EQ(a->pauseTime, 2.0);
    EXPECT_DOUBLE_EQ(a->transitionTime, 1.0);
    EXPECT_DOUBLE_EQ(a->speed, 2.0);
    EXPECT_EQ(b->speed, Shot::kUnsetSpeed) << "unset stays unset";
    EXPECT_DOUBLE_EQ(s.GetDuration(), 14.0);

    // A refused target must leave the shots as they were, which the two checks after the loop
    // confirm. NaN needs its own case because ordered comparisons with it are false, so a plain
    // test for "zero or less" lets it through.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        EXPECT_FALSE(s.ScaleToDuration(bad)) << bad;
    }
    EXPECT_DOUBLE_EQ(a->duration, 6.0);
    EXPECT_EQ(b->speed, Shot::kUnsetSpeed);

    // The total is 0 here, so there is no factor to compute.
    Sequence empty;
    empty.SetPathMode(0);
    EXPECT_FALSE(empty.ScaleToDuration(5.0)) << "nothing to stretch";

    StoryboardModel m;
    // The release gives up the unique_ptr's claim, because the model owns the sequence from the
    // next line on; p stays usable as long as m lives.
    auto* p = pathSequence(PathKey::CarrySpeed, -1.0, 3.0).release();
    m.AppendSequence(p);
    const double before = p->GetDuration();
    EXPECT_TRUE(p->ScaleToDuration(2.0 * before));
    EXPECT_NEAR(p->GetDuration(), 2.0 * before, 1e-9) << "the path follows the stretched first key";
    EXPECT_NEAR(m.GetTotalDuration(), 2.0 * before, 1e-9);
}

TEST(Sequence, MovesKeepEveryShotOwned)
{
    Sequence s;
    s.SetPathMode(0);
    Shot* a = shotAt(0, L"a");
    Shot* b = shotAt(1, L"b");
    Shot* c = shotAt(2, L"c");
    s.AppendShots({a, b, c});
    const auto order = [&s] {
        std::wstring out;
        for (size_t i = 0; i < s.GetShotCount(); ++i) {
            out += s.GetShot(i)->name;
        }
        return out;
    };
    // The second argument is the shot to land in front of, and null means the end.
    s.MoveShot(a, nullptr);
    EXPECT_EQ(order(), L"bca");
    s.MoveShot(a, b);
    EXPECT_EQ(order(), L"abc");
    // A shot in front of itself is no move; taking it out first would lose the place to put it
    // back.
    s.MoveShot(b, b);
    EXPECT_EQ(order(), L"abc");

    // In front of a shot that is elsewhere: the shot stays (it would belong to nobody).
    std::unique_ptr<Shot> stranger(shotAt(9, L"x"));
    s.MoveShot(c, stranger.get());
    EXPECT_EQ(order(), L"abc");

    Shot* d = shotAt(3, L"d"); // not in the sequence: inserted, now owned by it
    s.MoveShot(d, b);
    EXPECT_EQ(order(), L"adbc");

    StoryboardModel m;
    auto* x = new Sequence();
    auto* y = new Sequence();
    m.AppendSequence(x);
    m.AppendSequence(y);
    // Never handed to the model, so it is a target the model cannot find.
    Sequence outside;
    m.MoveSequence(x, &outside);
    EXPECT_EQ(m.GetSequence(0), x) << "stays where it was";
    EXPECT_EQ(m.GetSequenceCount(), 2u);
    m.MoveSequence(y, x);
    EXPECT_EQ(m.GetSequence(0), y);
}

// Every slot holds an object: null is refused on the way in, in both path and plain mode, so
// the path rebuild, the durations and the scaling never meet one.
TEST(Sequence, RefusesNullShotsAndSequences)
{
    for (int mode : {Sequence::kPathMode, 0}) {
        SCOPED_TRACE(mode);
        Sequence s;
        s.SetPathMode(mode);
        EXPECT_EQ(s.AppendShot(nullptr), Sequence::npos);
        s.AppendShot(shotAt(0, L"a"));
        // The nulls around b are skipped without ending the list, so b still gets in.
        s.AppendShots({nullptr, shotAt(10, L"b"), nullptr});
        s.InsertShot(0, nullptr);
        s.InsertShot(99, nullptr);
        s.MoveShot(nullptr, s.GetFirstShot());
        s.MoveShot(nullptr, nullptr);
        ASSERT_EQ(s.GetShotCount(), 2u);
        EXPECT_EQ(s.GetShot(0)->name, L"a");
        EXPECT_EQ(s.GetShot(1)->name, L"b");
        EXPECT_FALSE(s.ContainsShot(nullptr));
        s.RebuildPath();
        EXPECT_GE(s.GetDuration(), 0.0);
        // A total of 0 would make the scaling fail for a reason that has nothing to do with nulls.
        if (s.GetDuration() > 0.0) {
            EXPECT_TRUE(s.ScaleToDuration(2.0 * s.GetDuration()));
        }
    }

    StoryboardModel m;
    EXPECT_EQ(m.AppendSequence(nullptr), StoryboardModel::npos);
    auto* x = new Sequence();
    m.AppendSequence(x);
    m.InsertSequence(0, nullptr);
    m.InsertSequence(5, nullptr);
    m.MoveSequence(nullptr, x);
    m.MoveSequence(nullptr, nullptr);
    ASSERT_EQ(m.GetSequenceCount(), 1u);
    EXPECT_EQ(m.GetSequence(0), x);
}

// The half time is the smaller of transition time and duration, halved: min(1.0, 0.6) / 2 = 0.3.
// Fading in and out together can then not outlast the shot.
TEST(Shot, TransitionHalvesTheTimeWithinTheDuration)
{
    struct Case
    {
        int kind;
        double time, duration;
        float half, level;
    } cases[] = {
        {0, 1.0, 3.0, 0.5f, 0.0f}, // black
        {1, 1.0, 3.0, 0.5f, 1.0f}, // white
        {0, 1.0, 0.6, 0.3f, 0.0f}, // bounded by the duration
        {2, 1.0, 3.0, 0.0f, 0.0f}, // no fade
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Shot s;
        s.transitionKind = c.kind;
        s.transitionTime = c.time;
        s.duration = c.duration;
        // No case expects a negative value, so an output left unwritten shows up.
        float half = -1, level = -1;
        s.GetTransition(half, level);
        EXPECT_FLOAT_EQ(half, c.half);
        EXPECT_EQ(level, c.level);
    }
}

} // namespace
