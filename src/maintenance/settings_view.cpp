/*
 * Builds the settings window's scrolling form of sections and its footer, and keeps each control
 * in step with Settings and the backend. Controls write to Settings or call the backend only on a
 * user's click. The change signals run the matching refresh method, which rewrites controls with
 * their signals blocked, so values arriving from elsewhere do not loop back as edits. Folder
 * choices pass the settings_lists refusal checks before they are stored. Rule texts and the
 * passphrase are settled when the view hides or is destroyed.
 */
#include "maintenance/settings_view.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/texts.h"
#include "maintenance/passphrase_field.h"
#include "maintenance/privacy_policy_view.h"
#include "maintenance/project_rule_sections.h"
#include "maintenance/settings_backend.h"
#include "maintenance/settings_lists.h"
#include "maintenance/settings_widgets.h"
#include "platform/symbols.h"

namespace {

QCheckBox *toggle(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    return box;
}

QPushButton *button(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *push = new QPushButton(text, parent);
    push->setObjectName(objectName);
    // Return in a text field must not press a button of the form.
    push->setAutoDefault(false);
    return push;
}

// Blocked, so a refresh emits no toggled. The sections listen to clicked, which setChecked does
// not emit.
void setChecked(QCheckBox *box, bool checked)
{
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

void clearLayout(QLayout *layout)
{
    // Later: the row whose button asked for the change is still in its signal.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden now, so the row disappears at once even though its deletion waits for the
            // event loop.
            widget->hide();
            widget->deleteLater();
        }
        // Frees only the layout item; deleteLater frees the widget.
        delete item;
    }
}

// A labelled row whose content is a path and its "Choose…" button.
QWidget *pathRow(PathLabel *path, QPushButton *choose, QWidget *parent)
{
    // The label and button are created without a parent and are reparented into the row here.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    path->setParent(row);
    choose->setParent(row);
    layout->addWidget(path, 1);
    layout->addWidget(choose);
    return row;
}

QFormLayout *formOf(QWidget *section)
{
    auto *form = new QFormLayout(section);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // DontWrapRows keeps each label beside its field however narrow the window gets.
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

} // namespace

SettingsView::SettingsView(SettingsBackend &backend, FolderDialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_backend(backend), m_dialogs(dialogs)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget(scroll);
    auto *sections = new QVBoxLayout(form);
    sections->setContentsMargins(16, 12, 16, 12);
    sections->setSpacing(12);
    sections->addWidget(librarySection());
    sections->addWidget(captureSection());
    sections->addWidget(watchedFoldersSection());
    sections->addWidget(textSection());
    // Projects and rules are sections of their own, built on the backend. m_rules is kept so
    // finishEditing can commit its texts.
    m_projects = new ProjectsSection(m_backend, form);
    sections->addWidget(m_projects);
    m_rules = new RulesSection(m_backend, form);
    sections->addWidget(m_rules);
    sections->addWidget(syncSection());
    sections->addWidget(privacySection());
    sections->addStretch();
    scroll->setWidget(form);
    settings_widgets::wheelOnlyWithFocus(form);
    layout->addWidget(scroll, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    // A thin line in the palette's own shade: a sunken one draws a light edge
    // that glares in a dark theme.
    divider->setFrameShadow(QFrame::Plain);
    // Mid is used as the foreground role, so the plain line takes the palette's mid shade.
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);
    layout->addWidget(footer());

    // Each change signal runs the refresh of the section that shows that value. Three library
    // values share refreshLibrary; the two hotkeys and the menu bar share refreshCapture.
    Settings &s = settings();
    connect(&s, &Settings::libraryRootChanged, this, &SettingsView::refreshLibrary);
    connect(&s, &Settings::autoFileChanged, this, &SettingsView::refreshLibrary);
    connect(&s, &Settings::renameOnFileChanged, this, &SettingsView::refreshLibrary);
    connect(&s, &Settings::captureHotkeyChanged, this, &SettingsView::refreshCapture);
    connect(&s, &Settings::quickFindHotkeyChanged, this, &SettingsView::refreshCapture);
    connect(&m_backend, &SettingsBackend::showMenuBarChanged, this, &SettingsView::refreshCapture);
    connect(&s, &Settings::sourcesChanged, this, &SettingsView::refreshSources);
    connect(&s, &Settings::runOCRChanged, this, &SettingsView::refreshText);
    connect(&s, &Settings::syncRootChanged, this, &SettingsView::refreshSync);
    connect(&s, &Settings::protectSensitiveChanged, this, &SettingsView::refreshPrivacy);
    connect(&m_backend, &SettingsBackend::ocrRemainingChanged, this, &SettingsView::refreshFooter);
    // Every control is filled once here, since the change signals report only later changes.
    refreshLibrary();
    refreshCapture();
    refreshSources();
    refreshText();
    refreshSync();
    refreshPrivacy();
    refreshFooter();
}

SettingsView::~SettingsView()
{
    // A quit while a rule text is being typed keeps what was typed.
    finishEditing();
}

Settings &SettingsView::settings() const
{
    return m_backend.settings();
}

QString SettingsView::homeFolder() const
{
    return QDir::homePath();
}

// Runs on hide and on destruction: pending rule texts are handed on, and the passphrase field lets
// go of its secret.
void SettingsView::finishEditing()
{
    m_rules->commitTexts();
    forgetPassphrase();
}

void SettingsView::hideEvent(QHideEvent *event)
{
    // The base handler runs first; after that, a hidden window keeps no typed passphrase.
    QWidget::hideEvent(event);
    finishEditing();
}

QWidget *SettingsView::librarySection()
{
    auto *section = new QGroupBox(QStringLiteral("Library"), this);
    QFormLayout *form = formOf(section);
    m_libraryPath = new PathLabel(true);
    m_libraryPath->setObjectName(QStringLiteral("libraryPath"));
    // Created without a parent; pathRow gives it the row.
    QPushButton *choose = button(QStringLiteral("Choose…"), QStringLiteral("chooseLibrary"), nullptr);
    form->addRow(QStringLiteral("Folder"), pathRow(m_libraryPath, choose, section));
    m_autoFile = toggle(QStringLiteral("File new screenshots automatically"), QStringLiteral("autoFile"), section);
    form->addRow(m_autoFile);
    form->addRow(new NoteLabel(QStringLiteral("Filed shots move into year/month folders inside the library."), section));
    m_renameOnFile = toggle(QStringLiteral("Rename shots as they are filed"), QStringLiteral("renameOnFile"), section);
    form->addRow(m_renameOnFile);
    form->addRow(new NoteLabel(texts::renameOnFileNote(), section));

    connect(choose, &QPushButton::clicked, this, &SettingsView::chooseLibrary);
    // Connected to clicked, so the blocked setChecked in refreshLibrary writes nothing back.
    connect(m_autoFile, &QCheckBox::clicked, this, [this](bool on) { settings().setAutoFile(on); });
    connect(m_renameOnFile, &QCheckBox::clicked, this, [this](bool on) { settings().setRenameOnFile(on); });
    return section;
}

QWidget *SettingsView::captureSection()
{
    auto *section = new QGroupBox(QStringLiteral("Capture"), this);
    QFormLayout *form = formOf(section);
    m_showMenuBar = toggle(texts::showInTray(), QStringLiteral("showMenuBar"), section);
    m_captureHotkey = toggle(texts::captureHotkeySwitch(), QStringLiteral("captureHotkey"), section);
    m_quickFindHotkey = toggle(texts::quickFindHotkeySwitch(), QStringLiteral("quickFindHotkey"), section);
    form->addRow(m_showMenuBar);
    form->addRow(m_captureHotkey);
    form->addRow(m_quickFindHotkey);
    form->addRow(new NoteLabel(QStringLiteral("Quick find searches your screenshots from any app and copies the one "
                                              "you pick, ready to paste."),
                               section));
    form->addRow(new NoteLabel(QStringLiteral("The capture panel offers selection, window and screen capture, "
                                              "recording, save location and a delay."),
                               section));

    // The menu bar value lives in the backend, not in Settings; refreshCapture reads it back from
    // there.
    connect(m_showMenuBar, &QCheckBox::clicked, this, [this](bool on) { m_backend.setShowMenuBar(on); });
    // The user's flip of a switch, never a value arriving from the other
    // process, asks for the keys.
    connect(m_captureHotkey, &QCheckBox::clicked, this, [this](bool on) {
        settings().setCaptureHotkey(on);
        m_backend.applyHotkeySetting();
    });
    connect(m_quickFindHotkey, &QCheckBox::clicked, this, [this](bool on) {
        settings().setQuickFindHotkey(on);
        m_backend.applyHotkeySetting();
    });
    return section;
}

QWidget *SettingsView::watchedFoldersSection()
{
    auto *section = new QGroupBox(QStringLiteral("Watched Folders"), this);
    auto *layout = new QVBoxLayout(section);
    // Holds only the folder rows that refreshSources rebuilds; the buttons below stay in place.
    m_sourceRows = new QVBoxLayout;
    m_sourceRows->setSpacing(2);
    layout->addLayout(m_sourceRows);
    auto *buttons = new QHBoxLayout;
    QPushButton *add = button(QStringLiteral("Add Folder…"), QStringLiteral("addSource"), section);
    QPushButton *system = button(QStringLiteral("Use System Screenshot Folder"), QStringLiteral("addSystemFolder"), section);
    buttons->addWidget(add);
    buttons->addWidget(system);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &SettingsView::addSource);
    connect(system, &QPushButton::clicked, this, &SettingsView::addSystemScreenshotFolder);
    return section;
}

QWidget *SettingsView::textSection()
{
    auto *section = new QGroupBox(QStringLiteral("Text"), this);
    QFormLayout *form = formOf(section);
    m_runOCR = toggle(QStringLiteral("Recognize text in screenshots"), QStringLiteral("runOCR"), section);
    form->addRow(m_runOCR);
    form->addRow(new NoteLabel(texts::recognitionNote(), section));
    connect(m_runOCR, &QCheckBox::clicked, this, [this](bool on) { settings().setRunOCR(on); });
    return section;
}

QWidget *SettingsView::syncSection()
{
    auto *section = new QGroupBox(QStringLiteral("Encrypted Sync"), this);
    QFormLayout *form = formOf(section);
    m_syncPath = new PathLabel(true);
    m_syncPath->setObjectName(QStringLiteral("syncPath"));
    QPushButton *choose = button(QStringLiteral("Choose…"), QStringLiteral("chooseSyncFolder"), nullptr);
    form->addRow(QStringLiteral("Folder"), pathRow(m_syncPath, choose, section));

    m_passphrase = new PassphraseField(section);
    m_passphrase->setObjectName(QStringLiteral("syncPassphrase"));
    m_passphrase->setPlaceholderText(QStringLiteral("Sync passphrase"));
    m_passphrase->setAccessibleName(QStringLiteral("Sync passphrase"));
    form->addRow(QStringLiteral("Passphrase"), m_passphrase);

    m_syncNow = button(QStringLiteral("Sync Now"), QStringLiteral("syncNow"), section);
    auto *syncRow = new QHBoxLayout;
    syncRow->addWidget(m_syncNow);
    syncRow->addStretch();
    // The empty label keeps the button in the field column, aligned with the fields above.
    form->addRow(QString(), syncRow);
    form->addRow(new NoteLabel(texts::syncNote(), section));

    connect(choose, &QPushButton::clicked, this, &SettingsView::chooseSyncFolder);
    // Each keystroke re-evaluates through refreshSync whether Sync Now can start.
    connect(m_passphrase, &QLineEdit::textChanged, this, &SettingsView::refreshSync);
    connect(m_syncNow, &QPushButton::clicked, this, &SettingsView::syncNow);
    return section;
}

QWidget *SettingsView::privacySection()
{
    auto *section = new QGroupBox(QStringLiteral("Privacy"), this);
    QFormLayout *form = formOf(section);
    m_protectSensitive = toggle(QStringLiteral("Hide sensitive previews until authenticated"),
                                QStringLiteral("protectSensitive"), section);
    form->addRow(m_protectSensitive);
    form->addRow(new NoteLabel(texts::protectSensitiveNote(), section));
    QPushButton *policy = button(QStringLiteral("View Privacy Policy…"), QStringLiteral("viewPrivacyPolicy"), section);
    auto *policyRow = new QHBoxLayout;
    policyRow->addWidget(policy);
    policyRow->addStretch();
    form->addRow(policyRow);

    // Either way, the user's change locks again what was unlocked so far.
    connect(m_protectSensitive, &QCheckBox::clicked, this, [this](bool on) {
        settings().setProtectSensitive(on);
        m_backend.lockSensitive();
    });
    connect(policy, &QPushButton::clicked, this, &SettingsView::showPrivacyPolicy);
    return section;
}

QWidget *SettingsView::footer()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(14, 14, 14, 14);
    QPushButton *rescan = button(QStringLiteral("Rescan Now"), QStringLiteral("rescanNow"), bar);
    // Empty until refreshFooter fills it. No word wrap keeps it on one line beside the rescan
    // button.
    m_ocrRemaining = new NoteLabel(QString(), bar);
    m_ocrRemaining->setObjectName(QStringLiteral("ocrRemaining"));
    m_ocrRemaining->setWordWrap(false);
    layout->addWidget(rescan);
    layout->addStretch();
    layout->addWidget(m_ocrRemaining);
    connect(rescan, &QPushButton::clicked, this, [this] { m_backend.scan(); });
    return bar;
}

void SettingsView::chooseLibrary()
{
    // Cancel returns nothing and leaves the library as it is.
    const std::optional<QString> folder =
        m_dialogs.pickFolder(window(), QStringLiteral("Choose the Lumbrix library folder"), settings().libraryRoot());
    if (!folder)
        return;
    // Checked against the current sync folder. A refused folder is reported and nothing is stored.
    if (const auto refusal = settings_lists::refusalForLibrary(*folder, homeFolder(), settings().syncRoot())) {
        m_dialogs.refuse(window(), *refusal);
        return;
    }
    settings().setLibraryRoot(*folder);
    // An accepted folder restarts watching and then triggers a scan.
    m_backend.restartWatching();
    m_backend.scan();
}

void SettingsView::addSource()
{
    const std::optional<QString> folder =
        m_dialogs.pickFolder(window(), QStringLiteral("Choose a folder to watch"), QString());
    if (folder)
        addWatched(*folder);
}

void SettingsView::addSystemScreenshotFolder()
{
    // The system folder goes through the same refusal checks as a folder the user picks.
    addWatched(Settings::systemScreenshotFolder());
}

void SettingsView::addWatched(const QString &path)
{
    // A refused path changes neither the list nor the watching.
    if (const auto refusal = settings_lists::refusalForWatched(path, homeFolder(), settings().syncRoot())) {
        m_dialogs.refuse(window(), *refusal);
        return;
    }
    const QStringList sources = settings().sources();
    const QStringList added = settings_lists::withSource(sources, path);
    // The list is written only when the path was new; a folder already listed leaves it untouched.
    if (added != sources)
        settings().setSources(added);
    // Also for a folder already listed: the user asked for a fresh look.
    m_backend.restartWatching();
    m_backend.scan();
}

// Runs inside the clicked signal of the row's own remove button; clearLayout's deleteLater is what
// keeps that button alive until the signal returns. Only watching restarts here, and no scan runs.
void SettingsView::removeSource(const QString &path)
{
    settings().setSources(settings_lists::without(settings().sources(), path));
    m_backend.restartWatching();
}

void SettingsView::chooseSyncFolder()
{
    const std::optional<QString> folder =
        m_dialogs.pickFolder(window(), texts::chooseSyncFolder(), settings().syncRoot());
    if (folder) {
        // A chosen folder is checked against the library and every watched folder. A refused one
        // returns early and leaves the sync folder as it was.
        if (const auto refusal = settings_lists::refusalForSync(*folder, settings().libraryRoot(), settings().sources())) {
            m_dialogs.refuse(window(), *refusal);
            return;
        }
    }
    // A cancelled choice clears the folder: sync is switched off that way.
    settings().setSyncRoot(folder.value_or(QString()));
}

void SettingsView::syncNow()
{
    // The start condition is checked here as well, not only through the button's enabled state.
    if (!settings_lists::canStartSync(settings().syncRoot(), m_passphrase->secret()))
        return;
    // The store overwrites the passphrase's characters once its run is done,
    // in the buffer the field shares with it; the field lets go of it now.
    m_backend.syncEncrypted(m_passphrase->secret());
    m_passphrase->release();
}

void SettingsView::forgetPassphrase()
{
    if (m_passphrase)
        m_passphrase->release();
}

void SettingsView::showPrivacyPolicy()
{
    // The policy view deletes itself when closed, so no pointer to it is kept.
    auto *policy = new PrivacyPolicyView(window());
    policy->setAttribute(Qt::WA_DeleteOnClose);
    policy->open();
}

void SettingsView::refreshLibrary()
{
    m_libraryPath->setPath(settings().libraryRoot());
    setChecked(m_autoFile, settings().autoFile());
    setChecked(m_renameOnFile, settings().renameOnFile());
}

void SettingsView::refreshCapture()
{
    setChecked(m_showMenuBar, m_backend.showMenuBar());
    setChecked(m_captureHotkey, settings().captureHotkey());
    setChecked(m_quickFindHotkey, settings().quickFindHotkey());
}

void SettingsView::refreshSources()
{
    // Rebuilds every row from the settings' list. The old rows are hidden and deleted later; each
    // new row gets a folder icon at the style's small icon size, tinted with the secondary colour.
    clearLayout(m_sourceRows);
    QWidget *section = m_sourceRows->parentWidget();
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (const QString &path : settings().sources()) {
        auto *row = new QWidget(section);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(row);
        icon->setPixmap(symbols::pixmap(QStringLiteral("folder"), side,
                                        settings_widgets::secondaryColor(palette()), devicePixelRatioF()));
        auto *label = new PathLabel(false, row);
        label->setObjectName(QStringLiteral("sourcePath"));
        label->setPath(path);
        QToolButton *remove = settings_widgets::removeButton(QStringLiteral("Stop watching this folder"), row);
        remove->setObjectName(QStringLiteral("removeSource"));
        // The path is captured by value, so each remove button removes the folder its row shows.
        connect(remove, &QToolButton::clicked, this, [this, path] { removeSource(path); });
        layout->addWidget(icon);
        layout->addWidget(label, 1);
        layout->addWidget(remove);
        m_sourceRows->addWidget(row);
    }
}

void SettingsView::refreshText()
{
    setChecked(m_runOCR, settings().runOCR());
}

void SettingsView::refreshSync()
{
    const QString root = settings().syncRoot();
    // An empty root shows "Not configured" in place of a path.
    m_syncPath->setPath(root.isEmpty() ? QStringLiteral("Not configured") : root);
    // Enabled only with a sync folder and a passphrase of at least 8 graphemes; 7 letters leave it
    // disabled.
    m_syncNow->setEnabled(settings_lists::canStartSync(root, m_passphrase->secret()));
}

void SettingsView::refreshPrivacy()
{
    setChecked(m_protectSensitive, settings().protectSensitive());
}

void SettingsView::refreshFooter()
{
    const int remaining = m_backend.ocrRemaining();
    m_ocrRemaining->setText(QStringLiteral("Reading text… %1 left").arg(remaining));
    // Hidden at zero, so "0 left" is never shown; with 12 shots waiting it reads "Reading text… 12
    // left".
    m_ocrRemaining->setVisible(remaining >= 1);
}
