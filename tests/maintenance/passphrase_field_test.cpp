// The passphrase field keeps what is typed in one buffer of its own that it
// overwrites, never in the line edit's text or undo history.
#include "maintenance/passphrase_field.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include "maintenance/settings_lists.h"

namespace {

// True when each of the count characters from from is the null character; a count of zero gives
// true, since all_of holds on an empty range.
bool zeroes(const QChar *from, qsizetype count)
{
    return std::all_of(from, from + count, [](QChar c) { return c.isNull(); });
}

} // namespace

TEST(PassphraseField, TypingEditsTheSecretAndTheLineEditHoldsOnlyPlaceholders)
{
    // Each case names itself for SCOPED_TRACE, runs its edit on a fresh field and gives the secret
    // expected afterwards.
    struct Case {
        const char *what;
        std::function<void(PassphraseField &)> edit;
        QString secret;
    };
    const Case cases[] = {
        {"typed", [](PassphraseField &f) { QTest::keyClicks(&f, "correct horse"); }, "correct horse"},
        {"Backspace drops the last character",
         [](PassphraseField &f) {
             QTest::keyClicks(&f, "horses");
             QTest::keyClick(&f, Qt::Key_Backspace);
         },
         "horse"},
        {"undo restores nothing",
         [](PassphraseField &f) {
             QTest::keyClicks(&f, "battery");
             QTest::keyClick(&f, Qt::Key_Backspace);
             // Undo comes after Backspace, so the expected "batter" shows the dropped y does not
             // come back.
             QTest::keySequence(&f, QKeySequence::Undo);
         },
         "batter"},
        {"a selection is replaced as a whole",
         [](PassphraseField &f) {
             QTest::keyClicks(&f, "staple");
             QTest::keySequence(&f, QKeySequence::SelectAll);
             QTest::keyClicks(&f, "new");
         },
         "new"},
        {"the cursor does not move into the secret",
         [](PassphraseField &f) {
             QTest::keyClicks(&f, "ab");
             // Home is pressed before typing c, yet the expected "abc" shows the c is still
             // appended at the end.
             QTest::keyClick(&f, Qt::Key_Home);
             QTest::keyClicks(&f, "c");
         },
         "abc"},
        {"a character made of several code points goes at once",
         [](PassphraseField &f) {
             f.setFocus();
             QInputMethodEvent typed;
             // The commit string is a, then e, then a combining acute accent; one Backspace
             // removes e and its accent together, leaving "a".
             typed.setCommitString(QStringLiteral("ae\u0301"));
             QApplication::sendEvent(&f, &typed);
             QTest::keyClick(&f, Qt::Key_Backspace);
         },
         "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PassphraseField field;
        c.edit(field);
        EXPECT_EQ(field.secret(), c.secret);
        // The visible text holds one U+2022 bullet for each secret character, so it never carries
        // a typed character.
        EXPECT_EQ(field.text(), QString(field.secret().size(), QChar(0x2022)));
        EXPECT_FALSE(field.isUndoAvailable());
        EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    }
}

TEST(PassphraseField, TheCharactersStayInOneBufferThatIsOverwritten)
{
    PassphraseField field;
    QTest::keyClicks(&field, "cor");
    // The buffer's address is taken after three characters, and later steps compare against it.
    const QChar *buffer = field.secret().constData();
    QTest::keyClicks(&field, "rect horse");
    EXPECT_EQ(field.secret().constData(), buffer) << "typing does not move the characters";

    QTest::keyClick(&field, Qt::Key_Backspace);
    // After Backspace the secret has 12 of the 13 characters, so buffer[12], the slot the dropped
    // e held, must now be null.
    EXPECT_TRUE(zeroes(buffer + field.secret().size(), 1)) << "the dropped character is overwritten";

    // Emptied while the field alone holds it: overwritten in place.
    const qsizetype typed = field.secret().size();
    // No other QString shares the buffer here, so release empties it in place: same address, every
    // typed slot null.
    field.release();
    EXPECT_TRUE(field.secret().isEmpty());
    EXPECT_EQ(field.secret().constData(), buffer);
    EXPECT_TRUE(zeroes(buffer, typed));

    // Handed on: the holder overwrites it; the field types into a new buffer.
    QTest::keyClicks(&field, "battery staple");
    // The copy shares the field's data rather than duplicating it, as the next line checks by
    // address.
    const QString handed = field.secret();
    EXPECT_EQ(handed.constData(), field.secret().constData()) << "no copy of the characters";
    // Another holder shares the buffer, so release leaves handed intact and the field starts a new
    // buffer.
    field.release();
    EXPECT_EQ(handed, "battery staple");
    QTest::keyClicks(&field, "next");
    EXPECT_NE(field.secret().constData(), handed.constData());
    // Wiping the handed string must not touch the field's new "next" buffer.
    settings_lists::wipe(handed);
    EXPECT_EQ(field.secret(), "next");
}

TEST(PassphraseField, APastedPassphraseLongerThanTheBufferIsKeptWhole)
{
    PassphraseField field;
    QTest::keyClicks(&field, "x");
    const qsizetype room = field.secret().capacity();
    // Ten characters more than the capacity after one keystroke, so the paste cannot fit in the
    // existing buffer.
    const QString longer(int(room) + 10, QLatin1Char('y'));
    QGuiApplication::clipboard()->setText(longer);
    QTest::keySequence(&field, QKeySequence::Paste);
    EXPECT_EQ(field.secret(), QStringLiteral("x") + longer);
    EXPECT_GE(field.secret().capacity(), field.secret().size());
}
