// The annotation editor: a sheet over the main window in which the user
// draws marks over one shot and saves them as a new PNG copy beside it, which
// is then catalogued. The image is decoded once, on a worker, for the screen,
// the text recognition and the saved copy alike.
#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>

#include <functional>

#include "core/shot.h"
#include "inspector/annotation.h"
#include "inspector/editor_save.h"

class EditorCanvas;
class EditorModel;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThreadPool;
class QWidget;
class Store;

// What the editor takes from the process; tests pass fakes.
struct EditorServices {
    // The shot's image, orientation applied; null when unreadable. On a worker.
    std::function<QImage(const QString &path)> decode;
    // The recognised lines of the decoded image. On a worker.
    std::function<QList<TextBlock>(const QImage &image)> recognize;
    // The secret-looking pieces of a text.
    std::function<QStringList(const QString &text)> sensitiveMatches;
    // Puts a copied text on the clipboard.
    std::function<void(const QString &text)> putOnClipboard;
    // Renders and writes the copy. On a worker.
    std::function<editor_save::Outcome(const QImage &, const QList<Annotation> &, const QString &shotPath)> save;
    QThreadPool *pool = nullptr;

    // The program's own: shot_file, ocr, sensitive, the system clipboard.
    static EditorServices real();
};

class EditorView : public QDialog {
    Q_OBJECT
public:
    EditorView(Store &store, const Shot &shot, QWidget *parent = nullptr, EditorServices services = EditorServices::real());
    ~EditorView() override;

    EditorModel &model() const { return *m_model; }
    EditorCanvas *canvas() const { return m_canvas; }
    const Shot &shot() const { return m_shot; }

    // Decodes and recognises the shot; done once, when the sheet is first shown.
    void load();
    // "Save Copy": renders and writes on a worker with the marks as they are now.
    void save();
    bool isSaving() const { return m_saving; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildToolBar();
    QWidget *buildFooter();
    void refresh();
    void finishSave(const editor_save::Outcome &outcome);

    QPointer<Store> m_store;
    const Shot m_shot;
    EditorServices m_services;
    EditorModel *m_model = nullptr;
    EditorCanvas *m_canvas = nullptr;
    bool m_loadStarted = false;
    bool m_saving = false;

    QLabel *m_hint = nullptr;
    QProgressBar *m_busy = nullptr;
    QLabel *m_note = nullptr;
    QButtonGroup *m_tools = nullptr;
    QLineEdit *m_labelField = nullptr;
    QWidget *m_swatches = nullptr;
    QList<QAbstractButton *> m_swatchButtons;
    QPushButton *m_coverSecrets = nullptr;
    QPushButton *m_coverAll = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_saveButton = nullptr;
};
