// A line edit for a secret typed for one use. The characters typed live in a
// single buffer of their own, reserved ahead so that typing never moves them,
// and overwritten before it is let go; the line edit itself holds only as many
// placeholder characters, so neither its text nor its undo history ever holds
// the secret. Editing is at the end only: typing, pasting, Backspace, and
// replacing or deleting the whole selection.
#pragma once

#include <QLineEdit>
#include <QString>

class PassphraseField : public QLineEdit {
    Q_OBJECT
public:
    explicit PassphraseField(QWidget *parent = nullptr);
    ~PassphraseField() override;

    // The secret; shares the field's buffer, so a copy taken from it is no copy
    // of the characters. While such a copy lives, the field types into a new
    // buffer, and the holder of the copy overwrites it.
    const QString &secret() const { return m_secret; }
    // Empties the field: the buffer is overwritten unless it was handed on.
    void release();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void insert(const QString &typed);
    void removeLast();
    void shown();

    QString m_secret;
};
