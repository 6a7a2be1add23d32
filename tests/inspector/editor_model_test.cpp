/*
 * EditorModel is driven here in pixel coordinates on a 1000 x 1000 fitted area, so the marks it
 * stores come out in thousandths. The tests cover the size a drag needs for each tool, clamping at
 * the edges, copying text lines, numbering steps and placing labels. They also cover crop
 * replacement, covering all text or only matched secrets, undo and redo, and the count, suffix and
 * hint texts. Each test builds its own Model, whose clipboard records what the model copies.
 */
#include <gtest/gtest.h>

#include <functional>

#include "inspector/editor_model.h"

// Tests name only the fields of a mark they care about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Kind = Annotation::Kind;

// With 1000 x 1000, pixel offsets read straight as thousandths, so 4 points is 0.004.
const QSizeF fitted(1000, 1000);

// Replaces putOnClipboard so that each copied text is appended to the list and can be checked.
struct Model : EditorModel {
    QStringList clipboard;
    Model()
    {
        putOnClipboard = [this](const QString &text) { clipboard.append(text); };
    }
};

// Box, redact and blur need both sides at least 0.004. 3 x 3 is too small, exactly 4 x 4 is
// accepted, and 200 x 2 or 2 x 200 is refused. An arrow needs no size. Steps, labels and the text
// tool make no mark from a drag. A fresh model per case keeps the counts from adding up.
TEST(EditorModel, FinishDragThresholds)
{
    const struct {
        EditorTool tool;
        QPointF from, to;
        int marks;
        const char *what;
    } cases[] = {
        {EditorTool::markOf(Kind::box), {100, 100}, {103, 103}, 0, "3 points is too small"},
        {EditorTool::markOf(Kind::box), {100, 100}, {105, 105}, 1, "5 by 5 makes a box"},
        {EditorTool::markOf(Kind::box), {0, 0}, {4, 4}, 1, "exactly 0.004 is accepted"},
        {EditorTool::markOf(Kind::box), {100, 100}, {300, 102}, 0, "too low"},
        {EditorTool::markOf(Kind::redact), {100, 100}, {105, 105}, 1, "black bar"},
        {EditorTool::markOf(Kind::blur), {100, 100}, {102, 300}, 0, "too narrow"},
        {EditorTool::markOf(Kind::arrow), {100, 100}, {100, 100}, 1, "an arrow has no minimum"},
        {EditorTool::markOf(Kind::step), {100, 100}, {300, 300}, 0, "steps are clicked"},
        {EditorTool::markOf(Kind::label), {100, 100}, {300, 300}, 0, "labels are clicked"},
        {EditorTool::text(), {100, 100}, {300, 300}, 0, "text makes no mark"},
    };
    for (const auto &c : cases) {
        Model model;
        model.setTool(c.tool);
        model.finishDrag(c.from, c.to, fitted);
        EXPECT_EQ(model.items().size(), c.marks) << c.what;
    }
}

// The end (1200, -50) is clamped to (1, 0), while start and end stay in the order dragged, not
// normalised. The chosen ink is stored; the number stays 0 and the text empty.
TEST(EditorModel, DragMarksKeepTheirCornersAsDraggedAndStopAtTheEdge)
{
    Model model;
    model.setTool(EditorTool::markOf(Kind::highlight));
    model.setColorIndex(2);
    model.finishDrag({800, 900}, {1200, -50}, fitted);
    ASSERT_EQ(model.items().size(), 1);
    const Annotation &mark = model.items().first();
    EXPECT_EQ(mark.kind, Kind::highlight);
    EXPECT_EQ(mark.start, QPointF(0.8, 0.9));
    EXPECT_EQ(mark.end, QPointF(1, 0));
    EXPECT_EQ(mark.colorIndex, 2);
    EXPECT_EQ(mark.number, 0);
    EXPECT_TRUE(mark.text.isEmpty());
    // Nothing happens without a fitted size.
    model.finishDrag({0, 0}, {500, 500}, QSizeF(0, 100));
    EXPECT_EQ(model.items().size(), 1);
}

// No tool is set, so this relies on the model starting with the text tool. The 6-wide drag spans y
// 0.1 to 0.3 and touches the first two lines but not the one at 0.8. It joins them with a newline:
// 10 + 1 + 6 = 17 characters.
TEST(EditorModel, TextDragCopiesTheLinesItTouches)
{
    Model model;
    model.setBlocks({{QStringLiteral("first line"), QRectF(0.1, 0.1, 0.5, 0.05)},
                     {QStringLiteral("second"), QRectF(0.1, 0.2, 0.5, 0.05)},
                     {QStringLiteral("far away"), QRectF(0.1, 0.8, 0.5, 0.05)}});
    model.finishDrag({100, 100}, {104, 300}, fitted);
    EXPECT_TRUE(model.clipboard.isEmpty()) << "4 points wide does nothing";
    EXPECT_TRUE(model.note().isEmpty());
    model.finishDrag({100, 100}, {106, 300}, fitted);
    EXPECT_EQ(model.clipboard, QStringList{QStringLiteral("first line\nsecond")});
    EXPECT_EQ(model.note(), QStringLiteral("Copied 17 characters"));
    model.finishDrag({700, 400}, {900, 600}, fitted);
    EXPECT_EQ(model.clipboard.size(), 1) << "empty space leaves the clipboard alone";
    EXPECT_EQ(model.note(), QStringLiteral("No text there"));
    EXPECT_TRUE(model.items().isEmpty());
}

// Characters are counted as the user sees them. A precomposed é and e with a combining accent are
// 1 each. The joined woman-and-computer emoji sequence is 1, so with the space and "ok" it makes
// 4. Empty text counts as nothing copied.
TEST(EditorModel, CopyCountsUserPerceivedCharacters)
{
    const struct {
        QString text;
        QString note;
    } cases[] = {
        {QString::fromUtf8("\u00e9"), "Copied 1 characters"},
        {QString::fromUtf8("e\u0301"), "Copied 1 characters"},
        {QString::fromUtf8("\U0001F469\u200D\U0001F4BB ok"), "Copied 4 characters"},
        {"x", "Copied 1 characters"},
        {"", "No text there"},
    };
    for (const auto &c : cases) {
        Model model;
        model.copy(c.text);
        EXPECT_EQ(model.note(), c.note) << c.text.toStdString();
    }
}

// Where blocks overlap, the later one wins. (0.25, 0.15) lies in both and gives 1, (0.5, 0.15)
// only in the first gives 0, and a point in neither gives no block.
TEST(EditorModel, TextToolFindsTheLastBlockUnderAPoint)
{
    Model model;
    model.setBlocks({{QStringLiteral("under"), QRectF(0.1, 0.1, 0.5, 0.1)},
                     {QStringLiteral("over"), QRectF(0.2, 0.1, 0.1, 0.1)}});
    EXPECT_EQ(model.blockAt({250, 150}, fitted), 1);
    EXPECT_EQ(model.blockAt({500, 150}, fitted), 0);
    EXPECT_EQ(model.blockAt({500, 500}, fitted), std::nullopt);
}

// A step takes the next number after the steps present, not after all steps ever made. Three
// clicks give 1, 2 and 3; undo removes 3, and the next click is 3 again. After clear, numbering
// restarts at 1. A step's start and end are the same point.
TEST(EditorModel, StepsAreNumberedFromTheStepsPresent)
{
    Model model;
    model.setTool(EditorTool::markOf(Kind::step));
    for (int i = 0; i < 3; ++i)
        model.click({100.0 * (i + 1), 100}, fitted);
    model.undo();
    model.click({500, 500}, fitted);
    QList<int> numbers;
    for (const Annotation &mark : model.items())
        numbers << mark.number;
    EXPECT_EQ(numbers, QList<int>({1, 2, 3}));
    EXPECT_EQ(model.items().last().start, model.items().last().end);
    model.clear();
    model.click({500, 500}, fitted);
    EXPECT_EQ(model.items().last().number, 1);
}

// Empty or whitespace-only text makes no label. Real text is kept untrimmed, placed at the click:
// (100, 200) becomes (0.1, 0.2).
TEST(EditorModel, LabelsNeedTextButKeepItAsTyped)
{
    Model model;
    model.setTool(EditorTool::markOf(Kind::label));
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t")}) {
        model.setLabelText(blank);
        model.click({100, 100}, fitted);
    }
    EXPECT_TRUE(model.items().isEmpty());
    model.setLabelText(QStringLiteral("  word "));
    model.click({100, 200}, fitted);
    ASSERT_EQ(model.items().size(), 1);
    EXPECT_EQ(model.items().first().text, QStringLiteral("  word "));
    EXPECT_EQ(model.items().first().start, QPointF(0.1, 0.2));
}

// A click with any tool but step or label, the text tool included, makes no mark.
TEST(EditorModel, ClicksMakeNothingForDragTools)
{
    Model model;
    for (const EditorTool &tool : EditorTool::all()) {
        if (tool.mark == Kind::step || tool.mark == Kind::label)
            continue;
        model.setTool(tool);
        model.click({100, 100}, fitted);
    }
    EXPECT_TRUE(model.items().isEmpty());
}

// The second crop removes the first and is added at the end with its own corners, leaving box,
// arrow and crop. Undoing it leaves no crop at all; the first does not come back.
TEST(EditorModel, ASecondCropReplacesTheFirst)
{
    Model model;
    model.setTool(EditorTool::markOf(Kind::box));
    model.finishDrag({10, 10}, {100, 100}, fitted);
    model.setTool(EditorTool::markOf(Kind::crop));
    model.finishDrag({10, 10}, {500, 500}, fitted);
    model.setTool(EditorTool::markOf(Kind::arrow));
    model.finishDrag({10, 10}, {500, 500}, fitted);
    model.setTool(EditorTool::markOf(Kind::crop));
    model.finishDrag({200, 200}, {600, 600}, fitted);
    ASSERT_EQ(model.items().size(), 3);
    EXPECT_EQ(model.items()[0].kind, Kind::box);
    EXPECT_EQ(model.items()[1].kind, Kind::arrow);
    EXPECT_EQ(model.items()[2].kind, Kind::crop);
    EXPECT_EQ(model.items()[2].start, QPointF(0.2, 0.2));
    model.undo();
    EXPECT_EQ(std::count_if(model.items().cbegin(), model.items().cend(),
                            [](const Annotation &m) { return m.kind == Kind::crop; }),
              0);
}

// The bars are added with ink index 4 although index 1 was chosen. The hand-drawn bar over line a
// does not count as covering it, and a second coverAllText adds nothing. Undo and cover again
// bring back a bar with the same rectangle but a new id.
TEST(EditorModel, CoverAllTextAddsEachBarOnceAndUndoThenCoverRestoresIt)
{
    Model model;
    model.setColorIndex(1);
    model.setBlocks({{QStringLiteral("a"), QRectF(0.1, 0.1, 0.2, 0.05)},
                     {QStringLiteral("b"), QRectF(0.1, 0.2, 0.2, 0.05)},
                     {QStringLiteral("c"), QRectF(0.1, 0.3, 0.2, 0.05)}});
    // A bar dragged over a line is another rectangle and does not count.
    model.setTool(EditorTool::markOf(Kind::redact));
    model.finishDrag({90, 90}, {310, 160}, fitted);
    model.coverAllText();
    model.coverAllText();
    ASSERT_EQ(model.items().size(), 4);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(model.items()[i].kind, Kind::redact);
        EXPECT_EQ(model.items()[i].colorIndex, 4);
        const QRectF bar = model.items()[i].rect(), line = model.blocks()[i - 1].rect;
        EXPECT_DOUBLE_EQ(bar.x(), line.x());
        EXPECT_DOUBLE_EQ(bar.bottom(), line.bottom());
    }
    const Annotation last = model.items().last();
    model.undo();
    model.coverAllText();
    ASSERT_EQ(model.items().size(), 4);
    EXPECT_EQ(model.items().last().rect(), last.rect());
    EXPECT_NE(model.items().last().id, last.id);
}

// A terminal as recognition reads it: two lines of text, a blank block as
// large as the whole dark window around them and one over the QR code beside.
QList<TextBlock> terminalBlocks()
{
    // The blank blocks hold a space, a tab with a space and a no-break space, and a zero-width
    // space; the first covers the whole image.
    return {{QStringLiteral(" "), QRectF(0, 0, 1, 1)},
            {QStringLiteral("$ ssh deploy@host"), QRectF(0.02, 0.05, 0.4, 0.04)},
            {QStringLiteral("\t \u00a0"), QRectF(0.6, 0.3, 0.3, 0.4)},
            {QStringLiteral("token sk-live-42"), QRectF(0.02, 0.12, 0.4, 0.04)},
            {QStringLiteral("\u200b"), QRectF(0.02, 0.8, 0.5, 0.1)}};
}

// coverAllText bars only the two lines with visible text, and coverSensitive bars only the line
// holding the match.
TEST(EditorModel, BlankBlocksAreNeverBarredNorCopied)
{
    Model model;
    model.setBlocks(terminalBlocks());
    model.coverAllText();
    ASSERT_EQ(model.items().size(), 2) << "only the two lines of text";
    EXPECT_EQ(model.items()[0].rect(), model.blocks()[1].rect);
    EXPECT_EQ(model.items()[1].rect(), model.blocks()[3].rect);

    model.clear();
    model.coverSensitive([](const QString &) { return QStringList{QStringLiteral("sk-live-42")}; });
    ASSERT_EQ(model.items().size(), 1);
    EXPECT_EQ(model.items()[0].rect(), model.blocks()[3].rect);

    // A click finds the line inside the blank window, and the blank block
    // alone where there is no line.
    EXPECT_EQ(model.blockAt({100, 60}, fitted), 1);
    EXPECT_EQ(model.blockAt({700, 500}, fitted), 2);
    model.copy(model.blocks()[2].text);
    EXPECT_EQ(model.note(), QStringLiteral("No text there"));
    EXPECT_TRUE(model.clipboard.isEmpty());

    // A drag over the code and the empty bottom touches blank blocks only.
    model.finishDrag({550, 250}, {950, 950}, fitted);
    EXPECT_EQ(model.note(), QStringLiteral("No text there"));
    EXPECT_TRUE(model.clipboard.isEmpty());
    model.finishDrag({0, 0}, {1000, 1000}, fitted);
    EXPECT_EQ(model.clipboard, QStringList{QStringLiteral("$ ssh deploy@host\ntoken sk-live-42")});
}

// Redo restores the marks one at a time with their ids, and can go no further than where undo
// started.
TEST(EditorModel, RedoPutsBackWhatUndoTookUntilANewMark)
{
    Model model;
    model.setTool(EditorTool::markOf(Kind::box));
    model.finishDrag({100, 100}, {200, 200}, fitted);
    model.addRedaction(QRectF(0.5, 0.5, 0.1, 0.1));
    const QList<Annotation> both = model.items();
    model.undo();
    model.undo();
    EXPECT_TRUE(model.canRedo());
    model.redo();
    EXPECT_EQ(model.items(), both.mid(0, 1));
    model.redo();
    EXPECT_EQ(model.items(), both) << "the same marks, ids and all";
    EXPECT_FALSE(model.canRedo());

    // Anything new, or Clear, forgets what was undone.
    const struct {
        const char *what;
        std::function<void(Model &)> change;
    } cases[] = {
        {"a drag", [](Model &m) { m.finishDrag({300, 300}, {400, 400}, fitted); }},
        {"a cover", [](Model &m) { m.addRedaction(QRectF(0.9, 0.9, 0.05, 0.05)); }},
        {"clear", [](Model &m) { m.clear(); }},
    };
    // Each case undoes one mark and makes a change, after which nothing can be redone; the redo
    // that follows does nothing. The model is then rebuilt with the same two marks, the box tool
    // still set, for the next case.
    for (const auto &c : cases) {
        model.undo();
        ASSERT_TRUE(model.canRedo()) << c.what;
        c.change(model);
        EXPECT_FALSE(model.canRedo()) << c.what;
        model.redo();
        model.clear();
        model.finishDrag({100, 100}, {200, 200}, fitted);
        model.addRedaction(QRectF(0.5, 0.5, 0.1, 0.1));
    }
}

// The finder is given all block texts joined by newlines. The match wrapping over three lines bars
// "split ab", "cdef" and "gh end", but not the last line "ab", which holds only a piece of it. The
// line with two matches gets one bar, for tops at 0.2 to 0.5.
TEST(EditorModel, CoverSecretsCoversEveryLineAMatchRunsOnOnce)
{
    Model model;
    model.setBlocks({{QStringLiteral("hello"), QRectF(0.1, 0.1, 0.2, 0.05)},
                     {QStringLiteral("key sk-123 and sk-456"), QRectF(0.1, 0.2, 0.2, 0.05)},
                     {QStringLiteral("split ab"), QRectF(0.1, 0.3, 0.2, 0.05)},
                     {QStringLiteral("cdef"), QRectF(0.1, 0.4, 0.2, 0.05)},
                     {QStringLiteral("gh end"), QRectF(0.1, 0.5, 0.2, 0.05)},
                     {QStringLiteral("ab"), QRectF(0.1, 0.6, 0.2, 0.05)}});
    QString seen;
    model.coverSensitive([&seen](const QString &text) {
        seen = text;
        return QStringList{QStringLiteral("sk-123"), QStringLiteral("sk-456"), QStringLiteral("ab\ncdef\ngh")};
    });
    EXPECT_EQ(seen, QStringLiteral("hello\nkey sk-123 and sk-456\nsplit ab\ncdef\ngh end\nab"));
    QList<double> tops;
    for (const Annotation &mark : model.items())
        tops.append(mark.rect().top());
    EXPECT_EQ(tops, (QList<double>{0.2, 0.3, 0.4, 0.5}))
        << "one bar per line, on each of the three lines the wrapped match runs on, and not on a line holding only "
           "a piece of it";
    // A finder that finds nothing adds no bars and removes none.
    model.coverSensitive([](const QString &) { return QStringList(); });
    EXPECT_EQ(model.items().size(), 4);
}

TEST(EditorModel, CountsSuffixesAndHints)
{
    Model model;
    EXPECT_EQ(model.countText(), QStringLiteral("0 marks"));
    model.addRedaction(QRectF(0.1, 0.1, 0.1, 0.1));
    EXPECT_EQ(model.countText(), QStringLiteral("1 mark"));
    model.addRedaction(QRectF(0.2, 0.1, 0.1, 0.1));
    EXPECT_EQ(model.countText(), QStringLiteral("2 marks"));

    // Only redact and blur give "redacted"; any other kind among the marks gives "edited".
    const auto of = [](std::initializer_list<Kind> kinds) {
        QList<Annotation> items;
        for (Kind kind : kinds)
            items.append(Annotation{QUuid::createUuid(), kind});
        return EditorModel::suffixFor(items);
    };
    EXPECT_EQ(of({Kind::redact}), "redacted");
    EXPECT_EQ(of({Kind::redact, Kind::blur}), "redacted");
    EXPECT_EQ(of({Kind::blur, Kind::box}), "edited");
    EXPECT_EQ(of({Kind::redact, Kind::crop}), "edited");
    EXPECT_EQ(of({Kind::label}), "edited");

    QStringList hints, inks;
    for (const EditorTool &tool : EditorTool::all()) {
        hints << tool.hint();
        inks << (tool.showsInks() ? "y" : "n");
    }
    EXPECT_EQ(hints.mid(0, 6), QStringList({"Click a line to copy it, or drag a box to copy everything inside.",
                                            "Drag to place a black bar.", "Drag to place a blur.",
                                            "Drag to place a box.", "Drag to place a arrow.",
                                            "Drag to place a highlight."}));
    EXPECT_EQ(hints.mid(6), QStringList({"Click to drop a numbered step.",
                                         "Type a label, then click where it should appear.",
                                         "Drag around the area to keep."}));
    // The first three tools, text, redact and blur, show no inks; all the others do.
    EXPECT_EQ(inks, QStringList({"n", "n", "n", "y", "y", "y", "y", "y", "y"}));
}

// With no image yet, the fit is a square of the shorter side, 500. 200 x 100 is limited by width:
// 800 x 400. 100 x 400 is limited by height: 500 / 400 x 100 = 125, so 125 x 500.
TEST(EditorModel, FittingFillsTheWidthOrTheHeight)
{
    Model model;
    EXPECT_EQ(model.fitted({800, 500}), QSizeF(500, 500)) << "a square until the image is known";
    model.setImage(QImage(200, 100, QImage::Format_RGB32));
    EXPECT_EQ(model.fitted({800, 500}), QSizeF(800, 400));
    model.setImage(QImage(100, 400, QImage::Format_RGB32));
    EXPECT_EQ(model.fitted({800, 500}), QSizeF(125, 500));
}

} // namespace
