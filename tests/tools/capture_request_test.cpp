// The screenshot tool's argument vector: the flags Lumbrix passes for each mode.
#include <gtest/gtest.h>

#include "capture_request.h"
#include "support/qt_printers.h"

// Each flag vector either parses to the expected kind, or fails with a non-empty error message.
TEST(CaptureRequest, EachFlagVectorNamesItsKindAndMark)
{
    using Kind = CaptureRequest::Kind;
    // An empty kind means the vector must be rejected, and mark is then never checked.
    struct Case {
        QStringList arguments;
        std::optional<Kind> kind;
        const char *mark;
    };
    // The last four cases fail for different reasons: the path after -d is relative, -d has no
    // path, two paths are given, and -x is an unknown flag.
    const QList<Case> cases = {
        {{"-i", "-s", "-d", "/p/a.png"}, Kind::area, "selection"},
        {{"-i", "-w", "-d", "/p/a.png"}, Kind::window, "window"},
        {{"-m", "-d", "/p/a.png"}, Kind::screen, "display"},
        {{"-v", "-i", "-Jvideo", "-d", "/p/a.mov"}, Kind::recordArea, "selection"},
        {{"-v", "-m", "-d", "/p/a.mov"}, Kind::recordScreen, "display"},
        {{"/p/a.png"}, Kind::screen, "display"},
        {{"-m", "-d", "relative.png"}, std::nullopt, ""},
        {{"-m", "-d"}, std::nullopt, ""},
        {{"-m", "/p/a.png", "/p/b.png"}, std::nullopt, ""},
        {{"-x", "/p/a.png"}, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        QString error;
        const auto request = parseCaptureRequest(c.arguments, &error);
        // ASSERT ends the loop for a case whose parse result differs from the expectation, so
        // *c.kind is read only when a kind is expected.
        ASSERT_EQ(request.has_value(), c.kind.has_value()) << c.arguments.join(' ').toStdString();
        if (!request) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(request->kind, *c.kind) << c.arguments.join(' ').toStdString();
        // The mark is the capture type word: "selection", "window" or "display".
        EXPECT_EQ(request->captureType(), c.mark);
        // In every accepted case the path comes last, so the output must equal the final argument.
        EXPECT_EQ(request->output, c.arguments.constLast());
    }
}

// Here -v comes after the path, so it is not read as a flag. It makes a second path, which the
// parser rejects.
TEST(CaptureRequest, APathThatLooksLikeAFlagAfterThePathIsNotAFlag)
{
    QString error;
    // Only what comes before the first path is read as flags.
    EXPECT_FALSE(parseCaptureRequest({"-m", "/p/a.png", "-v"}, &error));
}
