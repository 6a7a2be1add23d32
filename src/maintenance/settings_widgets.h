// Small pieces the settings window and its notice are built from: a note in
// the caption font and the secondary colour, a folder path cut at its start,
// and the borderless remove button of a list row.
#pragma once

#include <QLabel>
#include <QString>

class QToolButton;

// A caption-sized line of lesser weight that wraps; follows palette changes.
class NoteLabel : public QLabel {
    Q_OBJECT
public:
    explicit NoteLabel(const QString &text, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyShade();
};

// One line of a path, cut at its start so that its end stays visible; the
// whole path is the tooltip.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    explicit PathLabel(bool secondary, QWidget *parent = nullptr);

    void setPath(const QString &path);
    const QString &path() const { return m_path; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    void applyShade();

    QString m_path;
    bool m_secondary;
};

namespace settings_widgets {

// The text colour of lines that matter less.
QColor secondaryColor(const QPalette &palette);

// The "minus.circle" button of a row, flat, with an accessible name.
QToolButton *removeButton(const QString &accessibleName, QWidget *parent);

// Pickers, spin boxes and sliders under `root` take the wheel only once they
// have the focus; until then the wheel scrolls the form around them. A form
// scrolled past a picker must not change (and save) its value unseen.
void wheelOnlyWithFocus(QWidget *root);

} // namespace settings_widgets
