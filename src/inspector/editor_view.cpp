/*
 * Builds the edit sheet: a header (hint, busy bar, note), a tool bar (tool picker, label field,
 * ink swatches), the canvas and a footer of commands. The widgets keep no state of their own. Each
 * click or edit goes to the EditorModel, and the model's changed signal and the canvas's
 * preparingChanged both call refresh, which rewrites every widget from the model. The first show
 * starts load, which decodes the shot on the pool and then recognises its text. save hands the
 * marks to the pool and reports through the store; finishSave then ends the saving state.
 */
#include "inspector/editor_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "capture/scaled_font.h"
#include "core/ocr.h"
#include "core/sensitive.h"
#include "core/shot_file.h"
#include "inspector/editor_canvas.h"
#include "inspector/editor_model.h"
#include "platform/symbols.h"
#include "store/main_thread_task.h"
#include "store/store.h"

namespace {

// The sheet and the tool picker have fixed sizes, set with setFixedSize and setFixedWidth below,
// so the layout never stretches the picker's segments.
constexpr int kSheetWidth = 860;
constexpr int kSheetHeight = 660;
constexpr int kPickerWidth = 390;
constexpr int kSwatch = 14;
// The point size the secondary labels are scaled against: 10 / 13 ≈ 0.77 is the factor handed to
// scaledFont.
constexpr double kBaseFontPoints = 13;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Plain text, so a hint or note is never read as rich text. The label also gets the smaller font
// and the placeholder colour role; the count label later takes back the dialog's font.
QLabel *secondaryLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaledFont(label->font(), 10 / kBaseFontPoints));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// One ink: a disc outlined inside its edge, more strongly when chosen.
class Swatch : public QAbstractButton {
public:
    // The swatches share no button group: refresh checks the one whose index equals the model's
    // colour index and unchecks the rest.
    Swatch(const InkColor &ink, QWidget *parent)
        : QAbstractButton(parent)
        , m_color(ink.color)
    {
        setCheckable(true);
        setFixedSize(kSwatch, kSwatch);
        // Escaped so that the ink's name appears literally in the tooltip, while the accessible
        // name takes it raw.
        setToolTip(ink.name.toHtmlEscaped());
        setAccessibleName(ink.name);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so the disc is inset by half the pen's width. When
        // checked, the 14×14 button gives a disc at (1, 1) of 12×12, and its 2-wide stroke reaches
        // exactly the edges 0 and 14.
        const double width = isChecked() ? 2 : 0.5;
        const QColor edge = isChecked() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Mid);
        const QRectF disc = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.setBrush(m_color);
        painter.setPen(QPen(edge, width));
        painter.drawEllipse(disc);
    }

private:
    QColor m_color;
};

// Tooltips may be taken as HTML; escaping shows the text as written.
QString plainTooltip(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// The pool is left null here; the constructor then falls back to the global pool. recognize keeps
// only the blocks of the OCR result. The clipboard call is skipped when the application has no
// clipboard.
EditorServices EditorServices::real()
{
    EditorServices services;
    services.decode = [](const QString &path) { return shot_file::decode(path); };
    services.recognize = [](const QImage &image) { return ocr::recognizeImage(image).blocks; };
    services.sensitiveMatches = [](const QString &text) { return sensitive::matches(text); };
    services.putOnClipboard = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    services.save = [](const QImage &image, const QList<Annotation> &items, const QString &path) {
        return editor_save::save(image, items, path);
    };
    return services;
}

EditorView::EditorView(Store &store, const Shot &shot, QWidget *parent, EditorServices services)
    : QDialog(parent)
    , m_store(&store)
    , m_shot(shot)
    , m_services(std::move(services))
    , m_model(new EditorModel(this))
{
    // This must come before the canvas is built, because the canvas is given this pool.
    if (!m_services.pool)
        m_services.pool = QThreadPool::globalInstance();
    // The model calls this copy of the clipboard service itself, not the view.
    m_model->putOnClipboard = m_services.putOnClipboard;
    setWindowTitle(QStringLiteral("Edit"));
    setObjectName(QStringLiteral("EditorView"));
    setFixedSize(kSheetWidth, kSheetHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));
    layout->addWidget(buildToolBar());
    layout->addWidget(divider(this));
    m_canvas = new EditorCanvas(*m_model, m_services.pool, this);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(divider(this));
    layout->addWidget(buildFooter());

    // Connected only after every widget exists, because refresh dereferences each member pointer,
    // the canvas included; the first refresh just below relies on the same order.
    connect(m_model, &EditorModel::changed, this, &EditorView::refresh);
    connect(m_canvas, &EditorCanvas::preparingChanged, this, &EditorView::refresh);
    refresh();
}

EditorView::~EditorView() = default;

QWidget *EditorView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    auto *title = new QLabel(QStringLiteral("Edit"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_hint = secondaryLabel(header);
    m_hint->setObjectName(QStringLiteral("hint"));
    column->addWidget(m_hint);
    row->addLayout(column);
    row->addStretch(1);
    m_busy = new QProgressBar(header);
    // A range of 0 to 0 makes the bar indeterminate: it only shows that something is running.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(60, 8);
    m_busy->setAccessibleName(QStringLiteral("Loading"));
    row->addWidget(m_busy);
    m_note = secondaryLabel(header);
    m_note->setObjectName(QStringLiteral("note"));
    row->addWidget(m_note);
    return header;
}

QWidget *EditorView::buildToolBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    auto *picker = new QWidget(bar);
    picker->setFixedWidth(kPickerWidth);
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    const QList<EditorTool> tools = EditorTool::all();
    // A button's id is its index in EditorTool::all(). idClicked maps the id back with value(id),
    // and refresh maps a tool back with indexOf, so both depend on the list's order.
    for (int i = 0; i < tools.size(); ++i) {
        const EditorTool &tool = tools[i];
        auto *button = new QToolButton(picker);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolTip(plainTooltip(tool.title()));
        button->setAccessibleName(tool.title());
        button->setText(tool.title());
        button->setObjectName(tool.isText() ? QStringLiteral("tool-text")
                                            : QStringLiteral("tool-") + Annotation::rawValue(*tool.mark));
        const QIcon icon = symbols::icon(tool.symbol());
        // A tool whose symbol has no icon shows its title instead.
        if (icon.isNull()) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        } else {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(button);
        m_tools->addButton(button, i);
    }
    connect(m_tools, &QButtonGroup::idClicked, this, [this](int id) { m_model->setTool(EditorTool::all().value(id)); });
    row->addWidget(picker);

    m_labelField = new QLineEdit(m_model->labelText(), bar);
    m_labelField->setPlaceholderText(QStringLiteral("Label"));
    m_labelField->setFixedWidth(150);
    m_labelField->setObjectName(QStringLiteral("labelField"));
    // Return here would otherwise press the sheet's default button and save.
    m_labelField->installEventFilter(this);
    // textEdited fires only for the user's typing, not for setText, so refresh copying the model's
    // text back into the field does not echo into the model.
    connect(m_labelField, &QLineEdit::textEdited, m_model, &EditorModel::setLabelText);
    row->addWidget(m_labelField);

    m_swatches = new QWidget(bar);
    m_swatches->setObjectName(QStringLiteral("swatches"));
    auto *swatchRow = new QHBoxLayout(m_swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(4);
    for (int i = 0; i < int(ink::all().size()); ++i) {
        auto *swatch = new Swatch(ink::all()[size_t(i)], m_swatches);
        // Each swatch captures its own index i, which is the colour index the model stores.
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { m_model->setColorIndex(i); });
        swatchRow->addWidget(swatch);
        m_swatchButtons.append(swatch);
    }
    row->addWidget(m_swatches);
    row->addStretch(1);
    return bar;
}

QWidget *EditorView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    const auto button = [footer, row](const QString &title) {
        auto *b = new QPushButton(title, footer);
        // Only Save Copy is the default: without this, whichever button had the focus would take
        // Return.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    m_coverSecrets = button(QStringLiteral("Cover Secrets"));
    m_coverSecrets->setToolTip(
        plainTooltip(QStringLiteral("Black out only the blocks that look like keys, tokens or personal data")));
    m_coverAll = button(QStringLiteral("Cover All Text"));
    m_undo = button(QStringLiteral("Undo"));
    m_clear = button(QStringLiteral("Clear"));
    row->addStretch(1);
    m_count = secondaryLabel(footer);
    // The count uses the dialog's full-size font, not the smaller secondary one.
    m_count->setFont(font());
    m_count->setObjectName(QStringLiteral("count"));
    row->addWidget(m_count);
    m_cancel = button(QStringLiteral("Cancel"));
    m_saveButton = button(QStringLiteral("Save Copy"));
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(true);

    connect(m_coverSecrets, &QPushButton::clicked, this,
            [this] { m_model->coverSensitive(m_services.sensitiveMatches); });
    connect(m_coverAll, &QPushButton::clicked, m_model, &EditorModel::coverAllText);
    connect(m_undo, &QPushButton::clicked, m_model, &EditorModel::undo);
    // The keys every editor on the desktop undoes and redoes with. The label
    // field, while it has the focus, keeps them for its own typing.
    auto *undoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undoKey, &QShortcut::activated, m_model, &EditorModel::undo);
    auto *redoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect(redoKey, &QShortcut::activated, m_model, &EditorModel::redo);
    connect(m_clear, &QPushButton::clicked, m_model, &EditorModel::clear);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &EditorView::save);
    return footer;
}

void EditorView::refresh()
{
    const EditorTool tool = m_model->tool();
    m_hint->setText(tool.hint());
    // Busy until the text is read and the picture is on the canvas.
    m_busy->setVisible(m_model->isLoading() || m_canvas->isPreparing());
    m_note->setText(m_model->note());
    m_note->setVisible(!m_model->note().isEmpty());
    // A tool missing from the list gives -1; button(-1) is null, and the picker then keeps its
    // current check.
    const int toolIndex = int(EditorTool::all().indexOf(tool));
    if (QAbstractButton *current = m_tools->button(toolIndex); current && !current->isChecked())
        current->setChecked(true);
    m_labelField->setVisible(tool.mark == Annotation::Kind::label);
    // Setting equal text would still move the cursor to the end while the user is typing.
    if (m_labelField->text() != m_model->labelText())
        m_labelField->setText(m_model->labelText());
    m_swatches->setVisible(tool.showsInks());
    for (int i = 0; i < m_swatchButtons.size(); ++i)
        m_swatchButtons[i]->setChecked(i == m_model->colorIndex());

    // Blank blocks alone give the cover commands nothing to cover.
    const bool hasBlocks = std::any_of(m_model->blocks().cbegin(), m_model->blocks().cend(),
                                       [](const TextBlock &block) { return !EditorModel::isBlank(block); });
    const bool hasItems = !m_model->items().isEmpty();
    // Cover Secrets also needs the shot to have recorded sensitive entries.
    m_coverSecrets->setEnabled(hasBlocks && !m_shot.sensitive.isEmpty());
    m_coverAll->setEnabled(hasBlocks);
    m_undo->setEnabled(hasItems);
    m_clear->setEnabled(hasItems);
    m_count->setText(m_model->countText());
    m_cancel->setEnabled(!m_saving);
    // Saving needs no save under way, at least one mark and a decoded image. The same conditions
    // guard save itself.
    m_saveButton->setEnabled(!m_saving && hasItems && !m_model->image().isNull());
}

void EditorView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // load returns at once after its first run, so showing the sheet again neither decodes nor
    // recognises a second time.
    load();
}

void EditorView::load()
{
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    const QString path = m_shot.path;
    // The one decode: shown, recognised and saved from. Results come back
    // only while the sheet exists.
    runInBackground(this, m_services.pool, [decode = m_services.decode, path] { return decode(path); },
                    [this, recognize = m_services.recognize](QImage image) {
                        // The image reaches the model before recognition starts, so the canvas can
                        // show it while the text is still being read. Loading stays true until the
                        // blocks arrive or recognition is skipped.
                        m_model->setImage(image);
                        if (image.isNull() || !recognize) {
                            // Nothing to read the text of: no lines.
                            m_model->setLoading(false);
                            return;
                        }
                        runInBackground(this, m_services.pool, [recognize, image] { return recognize(image); },
                                        [this](QList<TextBlock> blocks) {
                                            m_model->setBlocks(blocks);
                                            m_model->setLoading(false);
                                        });
                    });
}

void EditorView::save()
{
    // Return on the default button or a direct call can reach here, so the button's conditions are
    // checked again, along with the store.
    if (m_saving || m_model->items().isEmpty() || m_model->image().isNull() || !m_store)
        return;
    // The marks and the path as they are at the press.
    const QList<Annotation> items = m_model->items();
    const QImage image = m_model->image();
    const QString path = m_shot.path;
    // Set, and refreshed, before the work starts, so Save and Cancel are disabled and Escape is
    // swallowed until finishSave.
    m_saving = true;
    refresh();
    QPointer<EditorView> self(this);
    // Finished through the store: a re-lock may close the sheet meanwhile, and
    // the written copy must still be catalogued.
    runInBackground(m_store.data(), m_services.pool, [save = m_services.save, image, items, path] {
        return save(image, items, path);
    }, [self, store = m_store](editor_save::Outcome outcome) {
        // With the store gone, the outcome is dropped unreported.
        if (!store)
            return;
        switch (outcome.result) {
        case editor_save::Outcome::Result::renderFailed:
            store->setFailureStatus(QStringLiteral("Could not render the edit"));
            break;
        case editor_save::Outcome::Result::writeFailed:
            store->setFailureStatus(QStringLiteral("Could not write the copy"));
            break;
        case editor_save::Outcome::Result::saved: {
            // The import ends later with a status of its own: the save's stays.
            const QString saved = QStringLiteral("Saved ") + QFileInfo(outcome.path).fileName();
            // The message is passed to the import as well as set now, so the status names the
            // saved file before the import reports.
            store->importFiles({QUrl::fromLocalFile(outcome.path)}, saved);
            store->setStatus(saved);
            break;
        }
        }
        // The sheet may have closed meanwhile; only a sheet that still exists is finished.
        if (self)
            self->finishSave(outcome);
    });
}

// Clears the flag and refreshes before accept, so the buttons are usable again if the sheet stays
// open. A save or a write failure closes the sheet, and the failure's status is left on the store;
// only a render failure keeps it open.
void EditorView::finishSave(const editor_save::Outcome &outcome)
{
    m_saving = false;
    refresh();
    // A copy that could not be rendered keeps the sheet and its marks.
    if (outcome.result != editor_save::Outcome::Result::renderFailed)
        accept();
}

void EditorView::keyPressEvent(QKeyEvent *event)
{
    // Nothing closes the sheet from the keyboard while the copy is written.
    if (m_saving && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool EditorView::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return and Enter are swallowed in the label field; every other key, and every other
    // object's events, go on to the dialog.
    if (watched == m_labelField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
