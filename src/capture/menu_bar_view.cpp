/*
 * Builds the tray window's content from top to bottom in one constructor: header counts, the
 * destination and delay pickers, a scrolled list of recent rows, one button per capture mode, the
 * recording controls with the store's status, and a footer. Every store and settings change signal
 * goes to one coalesced refresh. That refresh reads all shown state back from the store and the
 * settings, so the widgets hold no copy of it except the row shots kept for comparison.
 * rebuildRows keeps the existing MenuBarRow widgets while the shot list is unchanged and otherwise
 * recreates them all. In demonstration mode the list comes from a fixed fixture table instead of
 * the store.
 */
#include "capture/menu_bar_view.h"

#include "capture/recording_tools_view.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/shown_text.h"
#include "capture/elided_label.h"
#include "capture/menu_bar_row.h"
#include "capture/scaled_font.h"
#include "core/settings.h"
#include "core/texts.h"
#include "platform/symbols.h"
#include "store/store.h"

namespace {

// A sunken horizontal line placed between the window's sections.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Section heading at 0.85 of the parent's font in demi-bold. Secondary headings take the
// placeholder text colour; passing false keeps the normal text colour, as the recent list's
// heading does.
QLabel *sectionTitle(const QString &text, QWidget *parent, bool secondary = true)
{
    auto *label = new QLabel(text, parent);
    label->setFont(scaledFont(parent->font(), 0.85, QFont::DemiBold));
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Pairs a capture mode with its button title and the symbol name given to symbols::icon. The
// table's order sets the order of the buttons within each of the two rows.
struct ModeLook {
    CaptureMode mode;
    const char *title;
    const char *symbol;
};
// The tray window's own titles, not the modes' raw values.
const ModeLook modeLooks[] = {
    {CaptureMode::area, "Selection", "rectangle.dashed"},
    {CaptureMode::window, "Window", "macwindow"},
    {CaptureMode::screen, "Screen", "display"},
    {CaptureMode::recordArea, "Record Area", "record.circle"},
    {CaptureMode::recordScreen, "Record Screen", "video"},
};

// Demonstration rows, each a file name and the application credited with it. captureFixtures turns
// them into Shots in this order.
const struct {
    const char *file;
    const char *app;
} fixtureTable[] = {
    {"Screenshot — Notes Autumn Recipes.png", "Notes"},
    {"Screenshot — Nova Release Build.png", "Nova"},
    {"Screenshot — Numbers Growth Dashboard.png", "Numbers"},
    {"Screenshot — Safari Alpine Routes.png", "Safari"},
    {"Screenshot — TextEdit Release Notes.png", "TextEdit"},
    {"Screenshot — Store Receipt.png", "Finder"},
};

// Width handed to elided_text::lines for the status label: the window width less 24, so 430 - 24 =
// 406 pixels, matching the capture section's 12-pixel margins on each side.
constexpr int statusWidth = MenuBarView::width - 24;

} // namespace

MenuBarView::MenuBarView(Store &store, bool demonstration, MenuBarViewActions actions, QWidget *parent)
    : QWidget(parent), m_store(store), m_demonstration(demonstration), m_actions(std::move(actions))
{
    setFixedWidth(width);
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    // 1. Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *name = new QLabel(QStringLiteral("Lumbrix"), this);
    name->setFont(scaledFont(font(), 1.0, QFont::Bold));
    m_subtitle = new QLabel(this);
    m_subtitle->setFont(scaledFont(font(), 0.85));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(name);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch();
    // The shield icon and its count share one widget, so refresh can hide both together when no
    // shot is sensitive.
    m_sensitiveBox = new QWidget(this);
    auto *sensitiveRow = new QHBoxLayout(m_sensitiveBox);
    sensitiveRow->setContentsMargins(0, 0, 0, 0);
    sensitiveRow->setSpacing(3);
    auto *shield = new QLabel(m_sensitiveBox);
    shield->setPixmap(symbols::icon(QStringLiteral("exclamationmark.shield")).pixmap(14, 14));
    m_sensitive = new QLabel(m_sensitiveBox);
    m_sensitive->setFont(scaledFont(font(), 0.85));
    m_sensitive->setForegroundRole(QPalette::PlaceholderText);
    sensitiveRow->addWidget(shield);
    sensitiveRow->addWidget(m_sensitive);
    header->addWidget(m_sensitiveBox);
    body->addLayout(header);
    body->addWidget(divider(this));

    // 3. Capture options.
    auto *options = new QVBoxLayout;
    options->setContentsMargins(12, 9, 12, 9);
    options->setSpacing(7);
    options->addWidget(sectionTitle(QStringLiteral("Capture Options"), this));
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    m_destination = new QComboBox(this);
    // Each destination's enum value is stored as item data. Both the activated handler and refresh
    // map between index and destination through that data, not through position.
    for (const CaptureDestination destination : capture_destination::allCases)
        m_destination->addItem(capture_destination::rawValue(destination), int(destination));
    m_delay = new QComboBox(this);
    // Delay items carry their seconds as data. A stored delay other than 0, 3 or 10 matches no
    // item, and refresh then falls back to index 0 ("None").
    m_delay->addItem(QStringLiteral("None"), 0);
    m_delay->addItem(QStringLiteral("3 sec"), 3);
    m_delay->addItem(QStringLiteral("10 sec"), 10);
    for (auto [label, picker] : {std::pair{QStringLiteral("Save to"), m_destination},
                                 std::pair{QStringLiteral("Delay"), m_delay}}) {
        auto *pair = new QHBoxLayout;
        pair->addWidget(new QLabel(label, this));
        picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pair->addWidget(picker, 1);
        pickers->addLayout(pair, 1);
    }
    // QComboBox emits activated only on a user's choice, not on the setCurrentIndex calls in
    // refresh. Writing the setting here therefore does not feed back into a loop through the
    // settings' change signal.
    connect(m_destination, &QComboBox::activated, this, [this](int index) {
        m_store.settings().setCaptureDestination(CaptureDestination(m_destination->itemData(index).toInt()));
    });
    connect(m_delay, &QComboBox::activated, this,
            [this](int index) { m_store.settings().setCaptureDelay(m_delay->itemData(index).toInt()); });
    options->addLayout(pickers);
    body->addLayout(options);
    body->addWidget(divider(this));

    // 5. Recent shots.
    m_empty = new QLabel(QStringLiteral("No shots yet"), this);
    m_empty->setFont(scaledFont(font(), 0.85));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setContentsMargins(12, 12, 12, 12);
    body->addWidget(m_empty);
    m_listHeader = new QWidget(this);
    auto *listHeader = new QHBoxLayout(m_listHeader);
    listHeader->setContentsMargins(12, 9, 12, 0);
    listHeader->addWidget(sectionTitle(QStringLiteral("Recent Screenshots"), m_listHeader, false));
    listHeader->addStretch();
    m_latest = new QLabel(m_listHeader);
    m_latest->setTextFormat(Qt::PlainText);
    m_latest->setFont(scaledFont(font(), 0.8));
    m_latest->setForegroundRole(QPalette::PlaceholderText);
    listHeader->addWidget(m_latest);
    body->addWidget(m_listHeader);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the vertical bar always present, the viewport's width stays the same whether or not the
    // rows overflow. The rows therefore never change width as the list grows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *rows = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(7, 0, 7, 0);
    m_rowsLayout->setSpacing(3);
    // The trailing stretch keeps the rows packed at the top. rebuildRows inserts each new row just
    // before it, at count() - 1.
    m_rowsLayout->addStretch();
    m_scroll->setWidget(rows);
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, listHeight gets no height and returns its fixed default.
    m_scroll->setFixedHeight(listHeight(screen ? std::optional<int>(screen->availableGeometry().height())
                                               : std::nullopt));
    body->addWidget(m_scroll);
    body->addWidget(divider(this));

    // 7. Capture.
    auto *capture = new QVBoxLayout;
    capture->setContentsMargins(12, 12, 12, 12);
    capture->setSpacing(8);
    capture->addWidget(sectionTitle(QStringLiteral("Capture"), this));
    // Index 0 collects the still capture modes and index 1 the recording modes, as
    // capture_mode::isRecording decides. The stretches added at both ends centre each row.
    QHBoxLayout *modeRows[2] = {new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout *row : modeRows) {
        row->setSpacing(6);
        row->addStretch();
    }
    for (const ModeLook &look : modeLooks) {
        auto *button = new QPushButton(symbols::icon(QString::fromLatin1(look.symbol)),
                                       QString::fromUtf8(look.title), this);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const CaptureMode mode = look.mode;
        // mode is copied into each lambda, so every button captures with its own mode rather than
        // with the loop's last one.
        connect(button, &QPushButton::clicked, this, [this, mode] { m_store.capture(mode, true); });
        modeRows[capture_mode::isRecording(mode) ? 1 : 0]->addWidget(button);
        // Kept by mode so that refresh can disable every mode button while the store is busy, and
        // captureButton can look one up.
        m_captureButtons.insert(mode, button);
    }
    for (QHBoxLayout *row : modeRows) {
        row->addStretch();
        capture->addLayout(row);
    }
    const auto action = [this](const QString &title, const QString &symbol, std::function<void()> run) {
        auto *button = new QPushButton(symbols::icon(symbol), title, this);
        connect(button, &QPushButton::clicked, this, std::move(run));
        return button;
    };
    m_stop = action(QStringLiteral("Stop Recording"), QStringLiteral("stop.circle.fill"),
                    [this] { m_store.stopRecording(); });
    m_showRecording = action(QStringLiteral("Show Last Recording"), QStringLiteral("film"),
                             [this] { m_store.revealLastRecording(); });
    m_editRecording = action(QStringLiteral("Edit Last Recording"), QStringLiteral("slider.horizontal.3"),
                             [this] { openRecordingTools(); });
    // refresh elides the status to two lines and puts the full text in the tooltip.
    m_status = new QLabel(this);
    // Statuses name files.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(scaledFont(font(), 0.8));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_stop, m_showRecording, m_editRecording, m_status})
        capture->addWidget(widget);
    body->addLayout(capture);
    body->addWidget(divider(this));

    // 9. Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setSpacing(8);
    m_fileInbox = action(QStringLiteral("File Inbox"), QStringLiteral("tray.and.arrow.down"),
                         [this] { m_store.fileAll(true); });
    m_open = action(QStringLiteral("Open Lumbrix"), QStringLiteral("square.grid.2x2"), [this] {
        if (m_actions.openMainApp)
            m_actions.openMainApp();
    });
    // These buttons show only an icon, so their label goes into the tooltip and the accessible
    // name instead.
    const auto iconButton = [this](const QString &label, const QString &symbol, std::function<void()> run) {
        auto *button = new QToolButton(this);
        button->setIcon(symbols::icon(symbol));
        button->setToolTip(label);
        button->setAccessibleName(label);
        connect(button, &QToolButton::clicked, this, std::move(run));
        return button;
    };
    m_undo = iconButton(QStringLiteral("Undo Last Capture"), QStringLiteral("arrow.uturn.backward"),
                        [this] { m_store.undoLastCapture(); });
    QToolButton *quit = iconButton(texts::quitCompanion(), QStringLiteral("power"), [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    footer->addWidget(m_fileInbox);
    footer->addWidget(m_open);
    footer->addWidget(m_undo);
    footer->addStretch();
    footer->addWidget(quit);
    body->addLayout(footer);

    // Each of these signals goes to scheduleRefresh rather than to refresh, so a burst of changes
    // in one turn of the event loop leads to a single refresh through m_refresh.
    for (auto signal : {&Store::shotsChanged, &Store::statusChanged, &Store::recordingChanged,
                        &Store::captureBusyChanged, &Store::lastRecordingURLChanged, &Store::lastCapturedIDChanged,
                        &Store::unlockedSensitiveIDsChanged})
        connect(&m_store, signal, this, &MenuBarView::scheduleRefresh);
    connect(&m_store.settings(), &Settings::captureDestinationChanged, this, &MenuBarView::scheduleRefresh);
    connect(&m_store.settings(), &Settings::captureDelayChanged, this, &MenuBarView::scheduleRefresh);
    connect(&m_store.settings(), &Settings::protectSensitiveChanged, this, &MenuBarView::scheduleRefresh);
    // One direct refresh fills the widgets before the first show instead of waiting for a
    // scheduled one.
    refresh();
}

// Returns 336 when no height is known. Otherwise it takes 42% of the available height, clamped to
// 285..470: 900 gives 378, 600 gives 252 and is raised to 285, and 1200 gives 504 and is cut to
// 470.
int MenuBarView::listHeight(std::optional<int> availableHeight)
{
    if (!availableHeight)
        return 336;
    return int(std::min(std::max(0.42 * *availableHeight, 285.0), 470.0));
}

QList<Shot> MenuBarView::captureFixtures(TimeStamp now)
{
    QList<Shot> shots;
    int i = 0;
    for (const auto &row : fixtureTable) {
        Shot shot;
        // Ids count down from -1 to -6, so the fixtures can be told apart by id alone, which is
        // how rebuildRows compares them in demonstration mode.
        shot.id = -(i + 1);
        shot.name = QString::fromUtf8(row.file);
        shot.path = QStringLiteral("/private/tmp/lumbrix-website-recording/home/Desktop/") + shot.name;
        // The first fixture is dated now and each later one 180 earlier, down to now - 900 for the
        // sixth.
        shot.date = now - 180.0 * i;
        shot.added = now;
        shot.width = 1440;
        shot.height = 900;
        shot.appName = shot.shownName = QString::fromUtf8(row.app);
        shot.captureType = QStringLiteral("window");
        shot.ocrDone = true;
        shot.appAttributionTrusted = true;
        shots.append(shot);
        ++i;
    }
    return shots;
}

// In demonstration mode the fixtures are rebuilt with the current time on every call. Otherwise
// this returns the store's first maxRecent (10) shots, or all of them when there are fewer.
QList<Shot> MenuBarView::recent() const
{
    if (m_demonstration)
        return captureFixtures(nowTimeStamp());
    return m_store.shots().mid(0, maxRecent);
}

// Searches every QPushButton descendant for an exact text match. It returns the first match in
// findChildren order, or nullptr when none matches.
QPushButton *MenuBarView::button(const QString &title) const
{
    for (QPushButton *button : findChildren<QPushButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

void MenuBarView::scheduleRefresh()
{
    m_refresh->schedule();
}

void MenuBarView::rebuildRows(const QList<Shot> &shots)
{
    // The fixtures carry the time of reading: compare them without it.
    const auto sameRows = [&] {
        // Compares position by position. Fixtures are compared by id because their dates move with
        // each call; real shots must be equal in full.
        if (shots.size() != m_rowShots.size())
            return false;
        for (qsizetype i = 0; i < shots.size(); ++i) {
            if (!(m_demonstration ? shots[i].id == m_rowShots[i].id : shots[i] == m_rowShots[i]))
                return false;
        }
        return true;
    };
    // When the list is unchanged the widgets are kept, and each row only re-reads its lock state.
    if (sameRows()) {
        for (MenuBarRow *row : m_rows)
            row->refresh();
        return;
    }
    // Otherwise every row is deleted and rebuilt from scratch. m_rowShots keeps the list shown for
    // the next comparison.
    qDeleteAll(m_rows);
    m_rows.clear();
    m_rowShots = shots;
    for (const Shot &shot : shots) {
        auto *row = new MenuBarRow(m_store, shot, m_scroll->widget());
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rows.append(row);
    }
}

void MenuBarView::refresh()
{
    // Both counts are read once and reused for the subtitle, the sensitive badge and the File
    // Inbox button's visibility.
    const int inbox = m_store.inboxCount();
    const int sensitive = m_store.sensitiveCount();
    m_subtitle->setText(texts::runningInTray(inbox));
    m_sensitiveBox->setVisible(sensitive >= 1);
    m_sensitive->setText(QString::number(sensitive));
    m_sensitiveBox->setToolTip(QStringLiteral("%1 shots may contain secrets").arg(sensitive));

    // If the stored destination has no item, findData gives -1 and the picker shows no selection.
    m_destination->setCurrentIndex(m_destination->findData(int(m_store.settings().captureDestination())));
    // std::max turns the -1 of an unlisted delay into index 0.
    m_delay->setCurrentIndex(std::max(0, m_delay->findData(m_store.settings().captureDelay())));

    const QList<Shot> shots = recent();
    m_empty->setVisible(shots.isEmpty());
    m_listHeader->setVisible(!shots.isEmpty());
    m_scroll->setVisible(!shots.isEmpty());
    // Counts the rows actually shown, so it is never above maxRecent.
    m_latest->setText(QStringLiteral("Latest %1").arg(shots.size()));
    rebuildRows(shots);

    for (QPushButton *button : std::as_const(m_captureButtons))
        button->setEnabled(!m_store.captureBusy());
    m_stop->setVisible(m_store.recording());
    m_showRecording->setVisible(m_store.lastRecordingURL().has_value());
    m_editRecording->setVisible(m_store.lastRecordingURL().has_value());
    m_status->setVisible(!m_store.status().isEmpty());
    // The status is cut to two lines at statusWidth, and the tooltip below keeps the whole text.
    m_status->setText(elided_text::lines(m_store.status(), m_status->font(), statusWidth, 2));
    m_status->setToolTip(shown_text::toolTip(m_store.status()));

    m_fileInbox->setVisible(inbox >= 1);
    m_undo->setVisible(m_store.lastCapturedShot().has_value());
}

void MenuBarView::openRecordingTools()
{
    const auto recording = m_store.lastRecordingURL();
    // With no last recording there is nothing to edit, and the popup stays open.
    if (!recording)
        return;
    // A popup takes its children with it when it closes: the tools get a
    // window of their own, and the popup goes first.
    if (window() != this)
        window()->hide();
    // The tools view has no parent, so it becomes a top-level window. WA_DeleteOnClose frees it
    // when the user closes it.
    auto *tools = new RecordingToolsView(m_store, recording->toLocalFile());
    tools->setAttribute(Qt::WA_DeleteOnClose);
    tools->show();
    tools->raise();
    tools->activateWindow();
}
