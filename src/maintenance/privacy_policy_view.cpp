/*
 * Builds the privacy notice as a fixed-size, window-modal dialog. A header row holds the title and
 * a default Done button, followed by a divider. Below it a scroll area stacks one heading-and-body
 * block per entry from sections(), then effectiveLine as a note. sections() and effectiveLine()
 * are static and build their texts on each call. The only action is Done, which accepts the
 * dialog.
 */
#include "maintenance/privacy_policy_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "gallery/shot_cell.h"
#include "maintenance/settings_widgets.h"

namespace {

// Used with setFixedSize, so the sheet cannot be resized and long text scrolls instead.
constexpr QSize policySize(620, 600);

// Each block is a zero-margin column with the heading in the headline font and the body in the
// secondary text colour. The colour is read from parent's palette, so parent must not be null.
QWidget *policySection(const PrivacyPolicyView::Section &section, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto *heading = new QLabel(section.heading, box);
    // Plain text keeps the notice texts from being read as rich text or markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(shot_cell::headlineFont(heading->font()));
    auto *body = new QLabel(section.body, box);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    // Lets the body text be selected and copied with the mouse, but not edited.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = body->palette();
    palette.setColor(QPalette::WindowText, settings_widgets::secondaryColor(parent->palette()));
    body->setPalette(palette);
    layout->addWidget(heading);
    layout->addWidget(body);
    return box;
}

} // namespace

// The list order is the order shown on screen, because the constructor adds the blocks in this
// order.
QList<PrivacyPolicyView::Section> PrivacyPolicyView::sections()
{
    return {
        {QStringLiteral("Your screenshots stay on your computer"),
         QStringLiteral("Lumbrix reads only the screenshot folders you choose and keeps its catalogue on this "
                        "computer. Previews, recognized text, notes, tags and search data are never uploaded to "
                        "Lumbrix. The one exception is Translate, which you start yourself: it opens a translation "
                        "web service in your browser with the shot's recognized text.")},
        {QStringLiteral("On-device recognition"),
         QStringLiteral("Text recognition runs on this computer with Tesseract. Sensitive-text detection, "
                        "recognition of the application, duplicate checks and search indexing run on this computer "
                        "as well.")},
        {QStringLiteral("Optional encrypted sync"),
         QStringLiteral("If you set up encrypted sync, Lumbrix writes encrypted copies of your library into the "
                        "folder you choose, which a service such as Nextcloud or Dropbox may manage. The passphrase "
                        "is never stored.")},
        {QStringLiteral("Software updates"),
         QStringLiteral("Lumbrix looks for a newer version only when you choose Check for Updates: it then requests "
                        "the update feed over HTTPS, so its server sees ordinary connection data such as your IP "
                        "address. Nothing is downloaded or installed; updates come through your system's package "
                        "manager.")},
        {QStringLiteral("No advertising or analytics"),
         QStringLiteral("Lumbrix contains no advertising and sends no product analytics and no screenshot "
                        "telemetry.")},
        {QStringLiteral("Control and deletion"),
         QStringLiteral("Your screenshot files remain yours, and removing Lumbrix does not delete them. You can "
                        "remove catalogue entries, and move chosen screenshots to the Trash, from inside Lumbrix. "
                        "The catalogue stays in your data folder (usually ~/.local/share/Lumbrix) and the settings "
                        "in ~/.config/lumbrix after Lumbrix is removed; delete those folders to remove them as "
                        "well.")},
        {QStringLiteral("Contact"),
         QStringLiteral("A support and privacy contact address will be published with the Lumbrix website before "
                        "public release.")},
    };
}

// Shown once, under the last section, as a note label.
QString PrivacyPolicyView::effectiveLine()
{
    return QStringLiteral("Effective: September 24, 2026");
}

PrivacyPolicyView::PrivacyPolicyView(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Privacy Policy"));
    // Blocks input only to the window it is shown over, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(policySize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto *title = new QLabel(QStringLiteral("Lumbrix Privacy Policy"), this);
    QFont titleFont = title->font();
    // The title is 1.35 times the default point size, for example 13.5 pt from a 10 pt default,
    // and bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    // As the default button, Done is also triggered by Return.
    done->setDefault(true);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(done);
    layout->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    // The column is stretched to the viewport's width, so the word-wrapped bodies wrap to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Together with the resizable column, this means text only wraps and only vertical scrolling
    // is used.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget(scroll);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);
    for (const Section &section : sections())
        stack->addWidget(policySection(section, column));
    stack->addWidget(new NoteLabel(effectiveLine(), column));
    // The trailing stretch keeps the blocks packed at the top when they are shorter than the
    // viewport.
    stack->addStretch();
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    // Closing with accept is the only result the dialog ever gives.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}
