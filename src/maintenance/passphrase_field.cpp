#include "maintenance/passphrase_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

namespace {

// Room for any passphrase typed by hand; a longer one moves to a larger buffer.
constexpr qsizetype reservedCharacters = 256;

QString reservedBuffer(qsizetype size)
{
    QString buffer;
    buffer.reserve(std::max(size, reservedCharacters));
    return buffer;
}

void overwrite(QString &text, qsizetype from)
{
    // The whole allocation, not only the characters in use: characters that
    // Backspace dropped lie past the end.
    if (text.isDetached() && text.capacity() > 0)
        explicit_bzero(const_cast<QChar *>(text.constData()) + from, size_t(text.capacity() - from) * sizeof(QChar));
}

} // namespace

PassphraseField::PassphraseField(QWidget *parent) : QLineEdit(parent), m_secret(reservedBuffer(0))
{
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

PassphraseField::~PassphraseField()
{
    release();
}

void PassphraseField::release()
{
    if (m_secret.isDetached()) {
        overwrite(m_secret, 0);
        m_secret.truncate(0);
    } else {
        m_secret = reservedBuffer(0);
    }
    shown();
}

void PassphraseField::insert(const QString &typed)
{
    if (typed.isEmpty())
        return;
    if (hasSelectedText())
        release();
    const qsizetype size = m_secret.size() + typed.size();
    if (!m_secret.isDetached() || size > m_secret.capacity()) {
        // Moved by hand, so that the old buffer is overwritten, not merely freed.
        QString larger = reservedBuffer(2 * size);
        larger.append(m_secret);
        overwrite(m_secret, 0);
        m_secret.swap(larger);
    }
    m_secret.append(typed);
    shown();
}

void PassphraseField::removeLast()
{
    if (hasSelectedText() || m_secret.isEmpty()) {
        release();
        return;
    }
    qsizetype start = 0;
    {
        // The finder shares the buffer while it lives.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_secret);
        graphemes.toEnd();
        start = std::max<qsizetype>(graphemes.toPreviousBoundary(), 0);
    }
    if (!m_secret.isDetached()) {
        QString own = reservedBuffer(m_secret.size());
        own.append(QStringView(m_secret).left(start));
        m_secret.swap(own);
    } else {
        overwrite(m_secret, start);
        m_secret.truncate(start);
    }
    shown();
}

void PassphraseField::shown()
{
    // One placeholder for each character the user sees typed. setText also
    // clears the line edit's undo history.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_secret);
    int count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    QLineEdit::setText(QString(count, QChar(0x2022)));
}

void PassphraseField::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::SelectAll) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Paste) {
        insert(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Backspace:
        removeLast();
        event->accept();
        return;
    case Qt::Key_Delete:
        if (hasSelectedText())
            release();
        event->accept();
        return;
    default:
        break;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.front().isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (printable)
        insert(text);
    // Everything else (moving the cursor, undo, cut, deleting words) would edit
    // the placeholders apart from the secret.
    event->accept();
}

void PassphraseField::inputMethodEvent(QInputMethodEvent *event)
{
    insert(event->commitString());
    event->accept();
}

void PassphraseField::mouseReleaseEvent(QMouseEvent *event)
{
    // The X11 selection would be pasted into the placeholders.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
