// The main window's right-hand pane for the one focused shot: a preview, then
// either the lock panel (a protected sensitive shot) or the form with the
// warning, actions, details, recognised text, found items, codes, tags and
// note. The form is built once; a reload only updates what changed, and the
// drafts (name, note, find text) are loaded again only when another shot is
// focused, after a changed note was saved.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/content_group.h"
#include "core/detected.h"
#include "core/shot.h"

class CoalescedRefresh;
class GrowingTextField;
class InspectorActions;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RecognizedTextView;
class Store;
class TagChips;
class Thumb;

class InspectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int foundItemLimit = 8;
    static constexpr int previewHeight = 180;

    // `edit` opens the annotation editor for a shot (the window's editing state).
    InspectorView(Store &store, std::function<void(const Shot &)> edit, QWidget *parent = nullptr);
    ~InspectorView() override;

    // How addresses are opened; the desktop's handler by default.
    std::function<void(const QUrl &)> openAddress;

    // The "Size" row: pixels and file size joined by " · ", the pixels left
    // out when either side is unknown.
    static QString sizeLine(const Shot &shot);

    // Runs a pending refresh now (tests, and before the pane shows).
    void flush();

    // The shot shown, and what the panel shows of it; for tests.
    std::optional<qint64> shotID() const;
    bool showsLockPanel() const;
    QWidget *lockPanel() const { return m_lockPanel; }
    QWidget *form() const { return m_form; }
    Thumb *thumb() const { return m_thumb; }
    QPushButton *unlockButton() const { return m_unlock; }
    // Why the last unlock pressed here was refused; hidden otherwise.
    QLabel *unlockRefusal() const { return m_unlockRefusal; }
    QScrollArea *formScroll() const { return m_scroll; }
    QWidget *warning() const { return m_warning; }
    QLabel *warningText() const { return m_warningText; }
    QPushButton *warningEdit() const { return m_warningEdit; }
    InspectorActions *actions() const { return m_actions; }
    GrowingTextField *nameField() const { return m_name; }
    GrowingTextField *noteField() const { return m_note; }
    QLineEdit *tagField() const { return m_newTag; }
    TagChips *tagChips() const { return m_chips; }
    RecognizedTextView *textView() const { return m_text; }
    QToolButton *copyAllButton() const { return m_copyAll; }
    QToolButton *recognitionButton() const { return m_recognition; }
    QLabel *detailValue(const QString &row) const;
    QWidget *foundSection() const { return m_foundSection; }
    QWidget *codesSection() const { return m_codesSection; }
    // The rows of the found items and of the codes, each with its buttons.
    QList<QWidget *> foundRows() const;
    QList<QWidget *> codeRows() const;
    // Opens the recognition popover; returns it.
    QFrame *openRecognitionPopover();
    QFrame *recognitionPopover() const { return m_popover; }

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildLockPanel();
    QWidget *buildForm();
    QWidget *section(const QString &title, QWidget *content, QWidget *header = nullptr);
    void refresh();
    void loadDrafts(const Shot &shot);
    void saveNoteIfChanged();
    void showShot(const Shot &shot);
    void fillDetails(const Shot &shot);
    void fillCodes(const Shot &shot);
    void readText(const Shot &shot);
    void fillFound(const QList<DetectedItem> &items);
    QWidget *foundRow(const DetectedItem &item, int index);
    void showGroup(const ContentGroup &group);
    void showLock(bool locked);
    void open(const QUrl &url);

    Store &m_store;
    std::function<void(const Shot &)> m_edit;
    CoalescedRefresh *m_refresh = nullptr;

    // The shot as last published, and its drafts.
    std::optional<Shot> m_shot;
    QString m_shownName;

    // What the found items, the shown application, the shown text and the
    // codes were last worked out for; answers of an older serial are dropped.
    std::optional<std::pair<qint64, QString>> m_foundFor;
    QString m_textFor;
    quint64 m_foundSerial = 0;
    QList<DetectedItem> m_foundItems;
    QStringList m_codesFor;
    bool m_codesBuilt = false;

    QWidget *m_previewArea = nullptr;
    Thumb *m_thumb = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_lockPanel = nullptr;
    QPushButton *m_unlock = nullptr;
    QLabel *m_unlockRefusal = nullptr;
    // The shot whose unlock was asked for here and not yet answered.
    std::optional<qint64> m_unlockAsked;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_warning = nullptr;
    QLabel *m_warningText = nullptr;
    QPushButton *m_warningEdit = nullptr;
    InspectorActions *m_actions = nullptr;
    GrowingTextField *m_name = nullptr;
    QFormLayout *m_details = nullptr;
    QLabel *m_taken = nullptr;
    QLabel *m_showsIcon = nullptr;
    QLabel *m_shows = nullptr;
    QToolButton *m_recognition = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_where = nullptr;
    QToolButton *m_copyAll = nullptr;
    RecognizedTextView *m_text = nullptr;
    QWidget *m_foundSection = nullptr;
    QVBoxLayout *m_foundRows = nullptr;
    // Over the found rows while the next shot's are read, so the form keeps its place.
    QWidget *m_foundCover = nullptr;
    QWidget *m_codesSection = nullptr;
    QVBoxLayout *m_codeRows = nullptr;
    TagChips *m_chips = nullptr;
    QLineEdit *m_newTag = nullptr;
    GrowingTextField *m_note = nullptr;
    QPointer<QFrame> m_popover;
    QLineEdit *m_sourceDraft = nullptr;
};
