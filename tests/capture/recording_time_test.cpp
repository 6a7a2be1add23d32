// The arithmetic of trimming: loud stretches merged and widened, the trim
// range at the recording's edges, the ranges kept, GIF frame times and delays,
// and the clock text of the recording tools.
#include <gtest/gtest.h>

#include <numeric>

#include "capture/recording_time.h"

using namespace recording_time;

namespace {

TimeRange seconds(double from, double to)
{
    return fromTo(ticks(from), ticks(to));
}

} // namespace

// Gaps shorter than 0.55 s close, and each merged stretch then widens by 0.15 s before and 0.2 s
// after, never below zero. For example, 3.0–3.5 and 3.5–4.0 touch and the 0.4 s gap to 4.4 closes,
// giving 3.0–5.0, which widens to 2.85–5.2.
TEST(RecordingTimeTest, LoudStretchesMergeAcrossShortGapsAndWiden)
{
    struct Case {
        const char *what;
        QList<TimeRange> loud;
        QList<TimeRange> expected;
    };
    // The last case holds a stretch wholly inside the one before it, and the merged end stays at
    // 3.0 (widened to 3.2), so the merge keeps the larger end rather than the later one.
    const Case cases[] = {
        {"nothing loud", {}, {}},
        {"speech with a 0.4 s pause becomes one stretch",
         {seconds(3.0, 3.5), seconds(3.5, 4.0), seconds(4.4, 5.0)},
         {seconds(2.85, 5.2)}},
        {"stretches 0.6 s apart stay apart", {seconds(1.0, 2.0), seconds(2.6, 3.0)},
         {seconds(0.85, 2.2), seconds(2.45, 3.2)}},
        {"a gap of exactly 0.55 s is not closed", {seconds(1.0, 2.0), seconds(2.55, 3.0)},
         {seconds(0.85, 2.2), seconds(2.4, 3.2)}},
        {"a stretch at 0.1 s widens to zero, not below", {seconds(0.1, 0.5)}, {seconds(0.0, 0.7)}},
        {"a buffer inside the last stretch keeps its end", {seconds(1.0, 3.0), seconds(1.5, 2.0)},
         {seconds(0.85, 3.2)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mergeAndWiden(c.loud), c.expected) << c.what;
}

// A sample counts as loud when its magnitude exceeds 420: 420 and -420 do not, but 421 does. The
// lowest sample, -32768, must count too, though its magnitude of 32768 does not fit in
// std::int16_t. A count of zero reads nothing, even from a loud buffer.
TEST(RecordingTimeTest, LoudnessTakesTheMagnitudeOfTheWholeSampleRange)
{
    const std::int16_t quiet[] = {0, 420, -420, 17};
    const std::int16_t lowest[] = {0, -32768};
    const std::int16_t loud[] = {421};
    EXPECT_FALSE(anyLoud(quiet, 4));
    EXPECT_TRUE(anyLoud(lowest, 2));
    EXPECT_TRUE(anyLoud(loud, 1));
    EXPECT_FALSE(anyLoud(loud, 0));
}

// The trim is clamped to the recording and is never shorter than 0.1 s. A start past the 10 s end
// gives 10–10.1, a start of 4 with an end of 4.05 gives 4–4.1, a negative start becomes 0, and
// not-a-number for both gives 0–0.1.
TEST(RecordingTimeTest, TrimRangeAtTheEdges)
{
    const Ticks ten = ticks(10);
    struct Case {
        const char *what;
        double start, end;
        TimeRange expected;
    };
    const Case cases[] = {
        {"inside", 2, 5, seconds(2, 5)},
        {"end past the recording", 2, 50, seconds(2, 10)},
        {"start past the end: 0.1 s from the end", 12, 20, seconds(10, 10.1)},
        {"end before start + 0.1: exactly 0.1 s", 4, 4.05, seconds(4, 4.1)},
        {"negative start", -3, 1, seconds(0, 1)},
        {"not a number", std::nan(""), std::nan(""), seconds(0, 0.1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trimRange(c.start, c.end, ten), c.expected) << c.what;
}

// With sound on, each loud stretch is cut to the 2–8 s trim: 0.5–2.5 becomes 2–2.5, 7.5–9 becomes
// 7.5–8, and 9.5–10 lies outside and is dropped. With sound off, the loud stretches are ignored.
TEST(RecordingTimeTest, KeptRangesClipTheLoudStretchesToTheTrim)
{
    const TimeRange trim = seconds(2, 8);
    const QList<TimeRange> audible{seconds(0.5, 2.5), seconds(4, 5), seconds(7.5, 9), seconds(9.5, 10)};
    EXPECT_EQ(keptRanges(trim, audible, true), (QList<TimeRange>{seconds(2, 2.5), seconds(4, 5), seconds(7.5, 8)}));
    EXPECT_EQ(keptRanges(trim, audible, false), QList<TimeRange>{trim});
    // Silent within the trim, or without sound: the trim alone.
    EXPECT_EQ(keptRanges(trim, {seconds(9, 10)}, true), QList<TimeRange>{trim});
    EXPECT_EQ(keptRanges(trim, {}, true), QList<TimeRange>{trim});
}

// Frames are spread evenly over the length, with at most 180 of them. For example, 60 s at 8 fps
// would need 480 frames, so 180 are made and the first gap is 60 / 180 = 1/3 s.
TEST(RecordingTimeTest, GifFramesPlayInRealTime)
{
    struct Case {
        const char *what;
        double length;
        int fps;
        int frames;
        double firstGap; // seconds between the first two frames
    };
    const Case cases[] = {
        {"12.5 s at 8 fps", 12.5, 8, 100, 0.125},
        {"60 s at 8 fps is capped", 60, 8, 180, 1.0 / 3},
        {"30 s at 15 fps", 30, 15, 180, 1.0 / 6},
        {"8.2 s at 15 fps counts whole ticks", 8.2, 15, 123, 8.2 / 123},
        {"0.05 s gives one frame", 0.05, 8, 1, 0},
    };
    for (const Case &c : cases) {
        const GifFrames frames = gifFrames(ticks(c.length), c.fps);
        ASSERT_EQ(frames.count, c.frames) << c.what;
        ASSERT_EQ(frames.times.size(), c.frames) << c.what;
        ASSERT_EQ(frames.delays.size(), c.frames) << c.what;
        EXPECT_EQ(frames.times.first(), 0) << c.what;
        if (c.frames > 1) {
            EXPECT_NEAR(recording_time::seconds(frames.times[1] - frames.times[0]), c.firstGap, 1.0 / 600) << c.what;
        }
        // The delays add up to the length (at least 0.1 s), in hundredths.
        const int total = std::accumulate(frames.delays.begin(), frames.delays.end(), 0);
        // Delays are in hundredths of a second, so 12.5 s totals 1250, and 0.05 s is raised to 0.1
        // s for a total of 10.
        EXPECT_EQ(total, int(std::lround(std::max(c.length, 0.1) * 100))) << c.what;
        for (int i = 1; i < frames.count; ++i)
            EXPECT_GT(frames.times[i], frames.times[i - 1]) << c.what;
        EXPECT_LE(frames.times.last(), ticks(c.length)) << c.what;
    }
    // One frame of a 0.05 s composition shows for 0.1 s.
    EXPECT_EQ(gifFrames(ticks(0.05), 8).delays, QList<int>{10});
}

// Seconds are cut off, not rounded (75.9 reads 1:15). Minutes do not roll over into hours (3600
// reads 60:00), and seconds always take two digits.
TEST(RecordingTimeTest, ClockText)
{
    EXPECT_EQ(clockText(75.9), "1:15");
    EXPECT_EQ(clockText(5), "0:05");
    EXPECT_EQ(clockText(3600), "60:00");
    EXPECT_EQ(clockText(0), "0:00");
    EXPECT_EQ(clockText(1.0), "0:01");
}
