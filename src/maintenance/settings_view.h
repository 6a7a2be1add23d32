// The settings window's content: one scrolling form of eight sections over the
// user's settings, and a footer with a rescan and the count of shots still
// waiting for their text. Every control writes its setting at once. Controls
// follow the settings, also when the other process changes them, without
// signalling; the side effects of a change (watching, rescanning, hot keys,
// re-locking) run only for the user's own actions here.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class FolderDialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class PassphraseField;
class QPushButton;
class QVBoxLayout;
class PathLabel;
class ProjectsSection;
class RulesSection;
class Settings;
class SettingsBackend;

class SettingsView : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsBackend &backend, FolderDialogs &dialogs, QWidget *parent = nullptr);
    ~SettingsView() override;

    // Hands on texts typed and not yet handed on, and forgets the passphrase:
    // the window calls it when it closes.
    void finishEditing();

    // Opens the privacy notice over the window.
    void showPrivacyPolicy();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *librarySection();
    QWidget *captureSection();
    QWidget *watchedFoldersSection();
    QWidget *textSection();
    QWidget *syncSection();
    QWidget *privacySection();
    QWidget *footer();

    void chooseLibrary();
    void addSource();
    void addSystemScreenshotFolder();
    void addWatched(const QString &path);
    void removeSource(const QString &path);
    void chooseSyncFolder();
    void syncNow();
    void forgetPassphrase();

    void refreshLibrary();
    void refreshCapture();
    void refreshSources();
    void refreshText();
    void refreshSync();
    void refreshPrivacy();
    void refreshFooter();

    Settings &settings() const;
    QString homeFolder() const;

    SettingsBackend &m_backend;
    FolderDialogs &m_dialogs;

    PathLabel *m_libraryPath = nullptr;
    QCheckBox *m_autoFile = nullptr;
    QCheckBox *m_renameOnFile = nullptr;
    QCheckBox *m_showMenuBar = nullptr;
    QCheckBox *m_captureHotkey = nullptr;
    QCheckBox *m_quickFindHotkey = nullptr;
    QVBoxLayout *m_sourceRows = nullptr;
    QCheckBox *m_runOCR = nullptr;
    ProjectsSection *m_projects = nullptr;
    RulesSection *m_rules = nullptr;
    PathLabel *m_syncPath = nullptr;
    PassphraseField *m_passphrase = nullptr;
    QPushButton *m_syncNow = nullptr;
    QCheckBox *m_protectSensitive = nullptr;
    QLabel *m_ocrRemaining = nullptr;
};
