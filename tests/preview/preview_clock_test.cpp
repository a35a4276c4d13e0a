// The preview's clock: where keys put it, how it runs into a loop's end and the show's end, and
// which of the show's frames lie before a time.

#include "preview/preview_clock.h"

#include <gtest/gtest.h>

TEST(PreviewClock, JumpsLandOnFramesInsideTheShow) {
    PreviewClock clock;
    jumpTo(clock, 12.345);
    EXPECT_DOUBLE_EQ(clock.time, 741.0 / 60.0);  // the nearest frame, 12.35 s
    jumpBy(clock, -20.0);
    EXPECT_EQ(clock.time, 0.0);
    jumpTo(clock, 93.5);
    jumpBy(clock, 10.0);
    EXPECT_EQ(clock.time, showEnd);
    // A time the running clock reached is taken to its frame first.
    clock.time = 30.004;
    jumpBy(clock, 1.0);
    EXPECT_DOUBLE_EQ(clock.time, 31.0);
}

TEST(PreviewClock, FrameStepsOnlyWhilePaused) {
    PreviewClock clock;
    jumpTo(clock, 10.0);
    EXPECT_FALSE(stepFrame(clock, 1));
    EXPECT_EQ(clock.time, 10.0);
    clock.paused = true;
    EXPECT_TRUE(stepFrame(clock, 1));
    EXPECT_TRUE(stepFrame(clock, 1));
    EXPECT_TRUE(stepFrame(clock, -1));
    EXPECT_DOUBLE_EQ(clock.time, 601.0 / 60.0);
    EXPECT_EQ(framesBefore(clock.time), 601);
    EXPECT_EQ(demoTimeOf(clock.time), 601.0 / 60.0);
}

TEST(PreviewClock, LoopsWrapAndTheShowsEndStopsTheClock) {
    PreviewClock clock;
    jumpTo(clock, 20.0);
    setLoopStart(clock);
    jumpTo(clock, 25.0);
    setLoopEnd(clock);
    clock.looping = true;
    jumpTo(clock, 24.9);
    EXPECT_FALSE(runTo(clock, 24.99));
    EXPECT_TRUE(runTo(clock, 25.01));
    EXPECT_EQ(clock.time, 20.0);
    // Past the loop (jumped beyond its end) the clock runs on to the show's end and stops there.
    jumpTo(clock, 93.0);
    EXPECT_FALSE(runTo(clock, 94.2));
    EXPECT_EQ(clock.time, showEnd);
    EXPECT_TRUE(clock.paused);
}

TEST(PreviewClock, ALoopsEndBeforeItsStartGivesWayToTheShowsEnds) {
    PreviewClock clock;
    jumpTo(clock, 50.0);
    setLoopEnd(clock);
    jumpTo(clock, 60.0);
    setLoopStart(clock);
    EXPECT_EQ(clock.loopStart, 60.0);
    EXPECT_EQ(clock.loopEnd, showEnd);
    jumpTo(clock, 40.0);
    setLoopEnd(clock);
    EXPECT_EQ(clock.loopStart, 0.0);
    EXPECT_EQ(clock.loopEnd, 40.0);
}

TEST(PreviewClock, FramesBeforeATimeBetweenFramesCountTheOneAfter) {
    EXPECT_EQ(framesBefore(0.0), 0);
    EXPECT_EQ(framesBefore(1.0 / 120.0), 1);
    EXPECT_EQ(framesBefore(67.0), 4020);
    EXPECT_EQ(demoTimeOf(67.0001), 67.0001);
}
