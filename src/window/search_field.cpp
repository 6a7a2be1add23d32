#include "window/search_field.h"

#include <QKeyEvent>

#include "store/store.h"

namespace {

Qt::KeyboardModifiers modifiersOf(const QKeyEvent *event)
{
    return event->modifiers() & ~Qt::KeypadModifier;
}

// Ctrl+Shift+C copies the field's text here rather than the focused shot's:
// the field is what the user is working in.
bool isCopyText(const QKeyEvent *event)
{
    return event->key() == Qt::Key_C && modifiersOf(event) == (Qt::ControlModifier | Qt::ShiftModifier);
}

// Ctrl+Backspace deletes the word before the cursor; the same keys move the
// selected shots to the Trash once the field has let go of the focus.
bool isDeleteWord(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Backspace && modifiersOf(event) == Qt::ControlModifier;
}

} // namespace

SearchField::SearchField(Store &store, QWidget *parent)
    : QLineEdit(parent)
    , m_store(store)
{
    setPlaceholderText(QStringLiteral("Search text in shots"));
    setClearButtonEnabled(true);
    // The first display shows the store's query without searching.
    setText(store.query());
    connect(this, &QLineEdit::textChanged, this, &SearchField::textChangedHere);
    connect(&store, &Store::queryChanged, this, &SearchField::queryChangedInStore);
}

void SearchField::textChangedHere(const QString &text)
{
    if (m_store.query() != text)
        m_store.setQuery(text);
    // Asked on a worker: a search over a large library takes longer than a
    // keystroke may hold the window up.
    m_store.runSearchInBackground();
}

void SearchField::queryChangedInStore()
{
    // Setting the text runs the search through textChanged.
    if (text() != m_store.query())
        setText(m_store.query());
}

bool SearchField::event(QEvent *event)
{
    // Typing follows the focus, and the first search needs its connection.
    if (event->type() == QEvent::FocusIn)
        m_store.prepareSearch();
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isCopyText(key) || isDeleteWord(key) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    if (isCopyText(event)) {
        copy();
        event->accept();
        return;
    }
    if (isDeleteWord(event)) {
        if (!isReadOnly()) {
            cursorWordBackward(true);
            del();
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
