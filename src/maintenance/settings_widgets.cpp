#include "maintenance/settings_widgets.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QToolButton>

#include "gallery/gallery_colors.h"
#include "gallery/shot_cell.h"
#include "platform/symbols.h"
#include "store/console_text.h"

namespace {

// Qt 6 reports a wheel turn over a combo box as the user's choice: the form's
// scrolling would pick whatever option the pointer passed. Without the focus
// the wheel is given back, and Qt hands it on to the scroll area.
class WheelNeedsFocus : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget *>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return false;
    }
};

constexpr char guardedProperty[] = "lumbrixWheelNeedsFocus";

void guard(QWidget *control)
{
    if (control->property(guardedProperty).toBool())
        return;
    control->setProperty(guardedProperty, true);
    // The wheel alone gives no focus either.
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelNeedsFocus(control));
}

} // namespace

namespace settings_widgets {

void wheelOnlyWithFocus(QWidget *root)
{
    for (QComboBox *picker : root->findChildren<QComboBox *>())
        guard(picker);
    for (QAbstractSpinBox *spin : root->findChildren<QAbstractSpinBox *>())
        guard(spin);
    for (QAbstractSlider *slider : root->findChildren<QAbstractSlider *>()) {
        // Scroll bars are what the wheel is for.
        if (!qobject_cast<QScrollBar *>(slider))
            guard(slider);
    }
}

QColor secondaryColor(const QPalette &palette)
{
    return gallery_colors::secondary(palette);
}

QToolButton *removeButton(const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(QStringLiteral("minus.circle")));
    if (button->icon().isNull())
        button->setText(QStringLiteral("−"));
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace settings_widgets

namespace {

// The window's own palette, not the label's: the label's text colour is set by
// the label itself, and mixing from it would fade the note a little more with
// every palette change.
QPalette basePalette(const QWidget *widget)
{
    return widget->parentWidget() ? widget->parentWidget()->palette() : QPalette();
}

void shade(QLabel *label)
{
    QPalette palette = label->palette();
    const QColor colour = settings_widgets::secondaryColor(basePalette(label));
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

} // namespace

NoteLabel::NoteLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(shot_cell::captionFont(font()));
    applyShade();
}

void NoteLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange)
        applyShade();
}

void NoteLabel::applyShade()
{
    shade(this);
}

PathLabel::PathLabel(bool secondary, QWidget *parent) : QLabel(parent), m_secondary(secondary)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::NoTextInteraction);
    applyShade();
}

void PathLabel::setPath(const QString &path)
{
    m_path = path;
    setToolTip(console_text::printable(path).toHtmlEscaped());
    elide();
}

QSize PathLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize PathLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_path), QLabel::sizeHint().height());
}

void PathLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void PathLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange)
        applyShade();
    if (event->type() == QEvent::FontChange)
        elide();
}

void PathLabel::elide()
{
    setText(fontMetrics().elidedText(console_text::printable(m_path), Qt::ElideLeft, std::max(0, contentsRect().width())));
}

void PathLabel::applyShade()
{
    if (m_secondary)
        shade(this);
}
