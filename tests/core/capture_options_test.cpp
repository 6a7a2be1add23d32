// Capture modes and destinations: raw values, order and the tool's flags.
#include <gtest/gtest.h>

#include "core/capture_options.h"
#include "support/qt_printers.h"

TEST(CaptureOptions, RawValuesMatchExactlyAndCaseSensitively)
{
    struct Case {
        const char *raw;
        std::optional<CaptureMode> mode;
    };
    const Case cases[] = {
        {"Selection", CaptureMode::area},         {"selection", std::nullopt},
        {"Record Selection", CaptureMode::recordArea}, {"Record selection", std::nullopt},
        {"Main Screen", CaptureMode::screen},     {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(capture_mode::fromRawValue(QString::fromUtf8(c.raw)), c.mode) << c.raw;
    for (const CaptureMode mode : capture_mode::allCases)
        EXPECT_EQ(capture_mode::fromRawValue(capture_mode::rawValue(mode)), mode);

    EXPECT_EQ(capture_destination::fromRawValue("Inbox"), CaptureDestination::inbox);
    EXPECT_EQ(capture_destination::fromRawValue("Library"), CaptureDestination::library);
    EXPECT_EQ(capture_destination::fromRawValue("inbox"), std::nullopt);
}

TEST(CaptureOptions, FiveModesInOrderWithTheRecordingsLast)
{
    const QList<CaptureMode> order = {CaptureMode::area, CaptureMode::window, CaptureMode::screen,
                                      CaptureMode::recordArea, CaptureMode::recordScreen};
    EXPECT_EQ(capture_mode::allCases, order);
    QList<bool> recording;
    for (const CaptureMode mode : order)
        recording.append(capture_mode::isRecording(mode));
    EXPECT_EQ(recording, (QList<bool>{false, false, false, true, true}));
    EXPECT_EQ(capture_mode::arguments(CaptureMode::recordArea), (QStringList{"-v", "-i", "-Jvideo"}));
    EXPECT_EQ(capture_mode::arguments(CaptureMode::window), (QStringList{"-i", "-w"}));
}
