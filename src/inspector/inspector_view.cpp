#include "inspector/inspector_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include "capture/elided_label.h"
#include "core/app_icons.h"
#include "core/byte_count.h"
#include "core/content_group.h"
#include "core/settings.h"
#include "core/texts.h"
#include "gallery/thumb.h"
#include "inspector/code_address.h"
#include "inspector/growing_text_field.h"
#include "inspector/inspector_actions.h"
#include "inspector/inspector_style.h"
#include "inspector/payload_label.h"
#include "inspector/plain_text.h"
#include "inspector/recognized_text_view.h"
#include "inspector/tag_chips.h"
#include "platform/date_formatter.h"
#include "platform/popup_placement.h"
#include "platform/symbols.h"
#include "store/coalesced_refresh.h"
#include "store/main_thread_task.h"
#include "store/store.h"

namespace {

// The form's column of sections, never laid out shorter than its sections
// need. Showing a widget lays out every layout above it at once, each in its
// old height: a section that grew would squeeze the others (the text box
// among them) until the scroll area gives the form its room right after, and
// all would be laid out and painted twice. Laid out taller meanwhile, the
// form overflows its bottom for that moment instead. (Only the form: nested
// in the sections, such columns kept a form row from growing to its text.)
class Column : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect &rect) override
    {
        QRect room = rect;
        const int needed = hasHeightForWidth() ? heightForWidth(rect.width()) : minimumSize().height();
        room.setHeight(std::max(rect.height(), needed));
        QVBoxLayout::setGeometry(room);
    }
};

// A rounded, lightly filled group of rows, as a grouped form draws them.
class SectionBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Base);
        painter.setPen(QPen(inspector_style::quaternaryFillOverWindow(palette()), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
};

// The preview's area: the thumbnail inset on a light fill; a click opens the file.
class PreviewArea : public QWidget {
public:
    std::function<void()> clicked;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), inspector_style::quaternaryFillOverWindow(palette()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
};

// A link's title, the link as narrow as its title: the found items and codes
// beside it keep the room. A later title sizes it again.
void setLinkTitle(QToolButton *button, const QString &title)
{
    button->setText(title);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(title) + 10);
}

QToolButton *linkButton(const QString &title, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    setLinkTitle(button, title);
    return button;
}

QLabel *iconLabel(const QString &symbol, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbols::pixmap(symbol, size, inspector_style::secondary(parent->palette()), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    if (label->pixmap().isNull())
        label->setText(QStringLiteral("•"));
    return label;
}

QString kindSymbol(DetectedItem::Kind kind)
{
    switch (kind) {
    case DetectedItem::Kind::link: return QStringLiteral("link");
    case DetectedItem::Kind::email: return QStringLiteral("envelope");
    case DetectedItem::Kind::phone: return QStringLiteral("phone");
    case DetectedItem::Kind::address: return QStringLiteral("map");
    case DetectedItem::Kind::date: return QStringLiteral("calendar");
    }
    return QStringLiteral("link");
}

// What a found row is made of: the item's symbol and which buttons it has.
constexpr char foundShapeProperty[] = "lumbrixFoundShape";

QString foundShape(const DetectedItem &item)
{
    return kindSymbol(item.kind) + QLatin1Char(item.url ? '+' : '-') + QLatin1Char(item.date ? '+' : '-');
}

void clearRows(QVBoxLayout *rows)
{
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A value that wraps. Its row is as tall as the label's height for the
// width the form worked out; a height worked out before the label's final
// width or font was known (the first shot shown after start, under GNOME's
// theme) was kept once the width changed, and the second line was cut in
// half. A label given less height than its lines need asks its layouts again.
class WrappingValue : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        if (!text().isEmpty() && heightForWidth(width()) > height())
            updateGeometry();
    }
};

QLabel *valueLabel(QWidget *parent)
{
    QLabel *label = new WrappingValue(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

InspectorView::InspectorView(Store &store, std::function<void(const Shot &)> edit, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_edit(std::move(edit))
    , m_refresh(new CoalescedRefresh([this] { refresh(); }, this))
{
    openAddress = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    build();
    m_refresh->watch(&store, &Store::selectionChanged);
    m_refresh->watch(&store, &Store::shotsChanged);
    m_refresh->watch(&store, &Store::unlockedSensitiveIDsChanged);
    m_refresh->watch(&store.settings(), &Settings::protectSensitiveChanged);
    refresh();
}

InspectorView::~InspectorView() = default;

void InspectorView::flush()
{
    m_refresh->flush();
}

std::optional<qint64> InspectorView::shotID() const
{
    return m_shot ? std::optional<qint64>(m_shot->id) : std::nullopt;
}

bool InspectorView::showsLockPanel() const
{
    return m_body->currentWidget() == m_lockPanel;
}

QString InspectorView::sizeLine(const Shot &shot)
{
    QStringList parts;
    if (const QString pixels = shot.pixels(); !pixels.isNull())
        parts.append(pixels);
    parts.append(byte_count::fileStyle(shot.bytes));
    return parts.join(QStringLiteral(" · "));
}

void InspectorView::build()
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *preview = new PreviewArea(this);
    // It fills all of itself: what lies beneath need not be painted first.
    preview->setAttribute(Qt::WA_OpaquePaintEvent);
    preview->setFixedHeight(previewHeight);
    preview->setToolTip(QStringLiteral("Click to open"));
    preview->setCursor(Qt::PointingHandCursor);
    preview->clicked = [this] {
        if (m_shot)
            m_store.open(*m_shot);
    };
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(12, 12, 12, 12);
    m_thumb = new Thumb(preview);
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    previewLayout->addWidget(m_thumb);
    m_previewArea = preview;
    root->addWidget(preview);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    root->addWidget(line);

    m_body = new QStackedWidget(this);
    m_lockPanel = buildLockPanel();
    m_body->addWidget(m_lockPanel);
    auto *scroll = new QScrollArea(m_body);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_form = buildForm();
    // A section that comes or goes changes the form's height: only what
    // moved is painted again, not the whole form.
    m_form->setAttribute(Qt::WA_StaticContents);
    scroll->setWidget(m_form);
    m_body->addWidget(scroll);
    root->addWidget(m_body, 1);
}

QWidget *InspectorView::buildLockPanel()
{
    auto *panel = new QWidget(this);
    auto *stack = new QVBoxLayout(panel);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(10);
    stack->addStretch(1);
    const int iconSize = QFontMetrics(font()).height() * 2;
    QLabel *symbol = iconLabel(QStringLiteral("lock.shield"), iconSize, panel);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel *title = inspector_style::plainLabel(QStringLiteral("Sensitive screenshot"), panel);
    title->setFont(inspector_style::headline(font()));
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    QLabel *hint = inspector_style::secondaryLabel(QStringLiteral("Authenticate to see its preview and details."),
                                                   inspector_style::caption(font()), panel);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    stack->addWidget(hint);
    m_unlock = new QPushButton(QStringLiteral("Unlock with Password"), panel);
    connect(m_unlock, &QPushButton::clicked, this, [this] {
        if (!m_shot)
            return;
        m_unlockRefusal->hide();
        m_unlockAsked = m_shot->id;
        // Authenticating is the whole effect: the store then counts the shot as unlocked.
        m_store.withAccess({*m_shot}, {});
    });
    // The store tells a refusal in the window's header, far from the button
    // pressed: it is told here too, for the shot it was asked for.
    connect(&m_store, &Store::statusChanged, this, [this] {
        const QString &status = m_store.status();
        if (!m_unlockAsked || !m_shot || m_shot->id != *m_unlockAsked)
            return;
        if (status != texts::sensitiveRemainsLocked() && status != texts::cannotUnlockSensitive())
            return;
        m_unlockAsked.reset();
        m_unlockRefusal->setText(status);
        m_unlockRefusal->show();
    });
    stack->addWidget(m_unlock, 0, Qt::AlignHCenter);
    m_unlockRefusal = inspector_style::secondaryLabel(QString(), inspector_style::caption(font()), panel);
    m_unlockRefusal->setObjectName(QStringLiteral("unlockRefusal"));
    m_unlockRefusal->setWordWrap(true);
    m_unlockRefusal->setAlignment(Qt::AlignCenter);
    m_unlockRefusal->hide();
    stack->addWidget(m_unlockRefusal);
    stack->addStretch(1);
    return panel;
}

QWidget *InspectorView::section(const QString &title, QWidget *content, QWidget *header)
{
    auto *box = new QWidget(m_form);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    if (!title.isEmpty() || header) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(4, 0, 0, 0);
        if (!title.isEmpty()) {
            QLabel *label = inspector_style::plainLabel(title, box);
            label->setFont(inspector_style::headline(font()));
            row->addWidget(label);
        }
        row->addStretch(1);
        if (header)
            row->addWidget(header);
        stack->addLayout(row);
    }
    auto *body = new SectionBody(box);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(10, 8, 10, 8);
    content->setParent(body);
    bodyLayout->addWidget(content);
    stack->addWidget(body);
    return box;
}

QWidget *InspectorView::buildForm()
{
    m_form = new QWidget;
    auto *form = new Column(m_form);
    form->setContentsMargins(10, 10, 10, 14);
    form->setSpacing(14);
    const QFont caption = inspector_style::caption(font());

    // The warning.
    auto *warning = new QWidget;
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(8);
    warningRow->addWidget(iconLabel(QStringLiteral("exclamationmark.shield"), QFontMetrics(font()).height(), this), 0,
                          Qt::AlignTop);
    auto *warningTexts = new QVBoxLayout;
    warningTexts->setSpacing(2);
    m_warningText = inspector_style::plainLabel(QString(), warning);
    m_warningText->setWordWrap(true);
    warningTexts->addWidget(m_warningText);
    QLabel *check = inspector_style::secondaryLabel(QStringLiteral("Check before sharing this one."), caption, warning);
    check->setWordWrap(true);
    warningTexts->addWidget(check);
    warningRow->addLayout(warningTexts, 1);
    m_warningEdit = new QPushButton(QStringLiteral("Edit…"), warning);
    connect(m_warningEdit, &QPushButton::clicked, this, [this] {
        if (!m_shot)
            return;
        const Shot shot = *m_shot;
        // Editing shows the image: it passes the gate like "Edit or Redact".
        m_store.withAccess({shot}, [this, shot] {
            if (m_edit)
                m_edit(shot);
        });
    });
    warningRow->addWidget(m_warningEdit, 0, Qt::AlignTop);
    m_warning = section(QString(), warning);
    form->addWidget(m_warning);

    // Actions.
    m_actions = new InspectorActions(m_store, m_edit);
    form->addWidget(section(QStringLiteral("Actions"), m_actions));

    // Details.
    auto *details = new QWidget;
    auto *detailsStack = new QVBoxLayout(details);
    detailsStack->setContentsMargins(0, 0, 0, 0);
    detailsStack->setSpacing(6);
    // The whole name, however long: the grid cuts names, so this is the one
    // place to read and edit it.
    m_name = new GrowingTextField(1, GrowingTextField::unlimited, false, details);
    m_name->setPlaceholder(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    inspector_style::fillField(m_name);
    connect(m_name, &GrowingTextField::submitted, this, [this] {
        if (!m_shot)
            return;
        // The field then shows the name the file has: the old one when the
        // rename was refused, the new one with the extension it was given.
        m_store.rename(*m_shot, m_name->text(),
                       [view = QPointer<InspectorView>(this), id = m_shot->id](const QString &name) {
                           if (view && view->m_shot && view->m_shot->id == id)
                               view->m_name->setText(name);
                       });
    });
    detailsStack->addWidget(m_name);
    m_details = new QFormLayout;
    m_details->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_details->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_details->setLabelAlignment(Qt::AlignLeft);
    m_details->setHorizontalSpacing(10);
    m_details->setVerticalSpacing(5);
    const auto addRow = [this, details](const QString &label, QWidget *field) {
        QLabel *title = inspector_style::secondaryLabel(label, font(), details);
        m_details->addRow(title, field);
    };
    m_taken = valueLabel(details);
    addRow(QStringLiteral("Taken"), m_taken);
    auto *shows = new QWidget(details);
    shows->setToolTip(QStringLiteral("Application recognized from visible chrome or reliable capture metadata"));
    auto *showsRow = new QHBoxLayout(shows);
    showsRow->setContentsMargins(0, 0, 0, 0);
    showsRow->setSpacing(5);
    m_showsIcon = new QLabel(shows);
    m_showsIcon->setFixedSize(15, 15);
    showsRow->addWidget(m_showsIcon);
    m_shows = valueLabel(shows);
    showsRow->addWidget(m_shows, 1);
    addRow(QStringLiteral("Shows"), shows);
    m_recognition = linkButton(QStringLiteral("Change…"), details);
    connect(m_recognition, &QToolButton::clicked, this, [this] { openRecognitionPopover(); });
    addRow(QStringLiteral("Recognition"), m_recognition);
    m_kind = valueLabel(details);
    addRow(QStringLiteral("Kind"), m_kind);
    m_size = valueLabel(details);
    addRow(QStringLiteral("Size"), m_size);
    m_where = valueLabel(details);
    addRow(QStringLiteral("Where"), m_where);
    detailsStack->addLayout(m_details);
    form->addWidget(section(QStringLiteral("Details"), details));

    // Recognised text.
    m_copyAll = linkButton(QStringLiteral("Copy All"), m_form);
    connect(m_copyAll, &QToolButton::clicked, this, [this] {
        if (m_shot)
            m_store.copyText(*m_shot);
    });
    m_text = new RecognizedTextView;
    form->addWidget(section(QStringLiteral("Recognized Text"), m_text, m_copyAll));

    // Found in text and codes: rows made when their contents change.
    auto *found = new QWidget;
    m_foundRows = new QVBoxLayout(found);
    m_foundRows->setContentsMargins(0, 0, 0, 0);
    m_foundRows->setSpacing(4);
    m_foundSection = section(QStringLiteral("Found in Text"), found);
    m_foundSection->hide();
    m_foundCover = new QWidget(found);
    m_foundCover->setBackgroundRole(QPalette::Base);
    m_foundCover->setAutoFillBackground(true);
    m_foundCover->hide();
    form->addWidget(m_foundSection);
    auto *codes = new QWidget;
    m_codeRows = new QVBoxLayout(codes);
    m_codeRows->setContentsMargins(0, 0, 0, 0);
    m_codeRows->setSpacing(4);
    m_codesSection = section(QStringLiteral("Codes"), codes);
    m_codesSection->hide();
    form->addWidget(m_codesSection);

    // Tags.
    auto *tags = new QWidget;
    auto *tagStack = new QVBoxLayout(tags);
    tagStack->setContentsMargins(0, 0, 0, 0);
    tagStack->setSpacing(6);
    m_chips = new TagChips(
        [this](const QString &tag) {
            if (m_shot)
                m_store.removeTag(tag, *m_shot);
        },
        tags);
    tagStack->addWidget(m_chips);
    m_newTag = new QLineEdit(tags);
    m_newTag->setPlaceholderText(QStringLiteral("Add tag"));
    m_newTag->setAccessibleName(QStringLiteral("Add tag"));
    inspector_style::fillField(m_newTag);
    connect(m_newTag, &QLineEdit::returnPressed, this, [this] {
        if (m_shot)
            m_store.addTag(m_newTag->text(), {*m_shot});
        m_newTag->clear();
    });
    tagStack->addWidget(m_newTag);
    form->addWidget(section(QStringLiteral("Tags"), tags));

    // Note.
    m_note = new GrowingTextField(2, 6, true);
    m_note->setPlaceholder(QStringLiteral("Note"));
    m_note->setAccessibleName(QStringLiteral("Note"));
    inspector_style::fillField(m_note);
    connect(m_note, &GrowingTextField::submitted, this, [this] {
        if (!m_shot)
            return;
        m_store.setNote(m_note->text(), *m_shot);
        m_shot->note = m_note->text();
    });
    form->addWidget(section(QStringLiteral("Note"), m_note));
    form->addStretch(1);
    return m_form;
}

QLabel *InspectorView::detailValue(const QString &row) const
{
    for (int i = 0; i < m_details->rowCount(); ++i) {
        auto *label = qobject_cast<QLabel *>(m_details->itemAt(i, QFormLayout::LabelRole)->widget());
        if (!label || label->text() != row)
            continue;
        QWidget *field = m_details->itemAt(i, QFormLayout::FieldRole)->widget();
        if (auto *value = qobject_cast<QLabel *>(field))
            return value;
        if (row == QLatin1String("Shows"))
            return m_shows;
    }
    return nullptr;
}

QList<QWidget *> InspectorView::foundRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_foundRows->count(); ++i)
        rows.append(m_foundRows->itemAt(i)->widget());
    return rows;
}

QList<QWidget *> InspectorView::codeRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_codeRows->count(); ++i)
        rows.append(m_codeRows->itemAt(i)->widget());
    return rows;
}

void InspectorView::refresh()
{
    const std::optional<Shot> focused = m_store.focused();
    if (!focused)
        return;
    if (!m_shot || m_shot->id != focused->id) {
        // Nothing of the text shown so far shows while the next is read; the
        // find text emptied below marks nothing meanwhile.
        m_text->setPending();
        // A note typed for the shot shown so far is kept before the next
        // shot's drafts replace it.
        saveNoteIfChanged();
        loadDrafts(*focused);
        // Each shot opens at its top, where its warning is.
        m_scroll->verticalScrollBar()->setValue(0);
        m_unlockRefusal->hide();
        m_unlockAsked.reset();
    } else if (focused->name != m_shot->name && m_name->text() == m_shot->name) {
        // The file was renamed elsewhere (filed under a new name, renamed in
        // the other process): the field shows the name the file has, unless
        // a new name is being typed.
        m_name->setText(focused->name);
    }
    showShot(*focused);
}

void InspectorView::loadDrafts(const Shot &shot)
{
    m_name->setText(shot.name);
    m_note->setText(shot.note);
    m_shownName = shot.shownName;
    m_text->setQuery(QString());
    if (m_popover)
        m_popover->close();
}

void InspectorView::saveNoteIfChanged()
{
    if (!m_shot)
        return;
    const QString draft = m_note->text();
    if (draft == m_shot->note)
        return;
    m_store.setNote(draft, *m_shot);
    m_shot->note = draft;
}

void InspectorView::hideEvent(QHideEvent *event)
{
    // Leaving the screen (the selection emptied, several shots, the pane
    // hidden) keeps a changed note.
    saveNoteIfChanged();
    QWidget::hideEvent(event);
}

void InspectorView::showShot(const Shot &shot)
{
    m_shot = shot;
    const bool locked = m_store.isProtected(shot);
    m_thumb->setShot(shot, locked);
    showLock(locked);
    if (locked)
        return;

    m_warning->setVisible(!shot.sensitive.isEmpty());
    if (!shot.sensitive.isEmpty())
        m_warningText->setText(plain_text::oneLine(QStringLiteral("Looks like it contains ")
                                                   + shot.sensitive.join(QStringLiteral(", ")).toLower()));
    m_actions->setShot(shot);
    fillDetails(shot);
    m_copyAll->setVisible(!shot.ocr.isEmpty());
    readText(shot);
    fillCodes(shot);
    m_chips->setTags(shot.tags);
    m_chips->setVisible(!shot.tags.isEmpty());
}

void InspectorView::showLock(bool locked)
{
    QWidget *page = locked ? m_lockPanel : m_body->widget(1);
    if (!locked) {
        m_unlockRefusal->hide();
        m_unlockAsked.reset();
    }
    if (m_body->currentWidget() == page)
        return;
    m_body->setCurrentWidget(page);
    if (!locked)
        return;
    // What was selected of the shot's text stays pasteable through the X11
    // primary selection after the lock unless it is given up.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection() && clipboard->ownsSelection())
        clipboard->clear(QClipboard::Selection);
    // The form keeps nothing of the shot's text while locked, nor takes an
    // answer that is still on its way.
    ++m_foundSerial;
    m_text->setText(true, QString());
    clearRows(m_foundRows);
    m_foundItems.clear();
    m_foundCover->hide();
    m_foundSection->hide();
    m_foundFor.reset();
    m_textFor.clear();
    clearRows(m_codeRows);
    m_codesSection->hide();
    m_codesBuilt = false;
}

void InspectorView::fillDetails(const Shot &shot)
{
    m_taken->setText(date_formatter::format(dateTimeOf(shot.date), date_formatter::Style::medium,
                                            date_formatter::Style::shortStyle));
    setLinkTitle(m_recognition, m_shownName.isEmpty() ? QStringLiteral("Change…") : QStringLiteral("Edit Override…"));
    m_kind->setText(shot.captureTypeLabel());
    m_size->setText(sizeLine(shot));
    m_where->setText(shot.filed ? QStringLiteral("Library") : QStringLiteral("Inbox"));
}

void InspectorView::readText(const Shot &shot)
{
    // What is read out of the text: the found items and the application the
    // shot shows; the text, the override and the credited application decide.
    const QString key = QString::number(shot.id) + QChar(0) + shot.shownName + QChar(0) + shot.appName + QChar(0)
                        + shot.bundleID + QChar(0) + shot.ocr;
    const QString textKey = QString::number(shot.id) + QChar(shot.ocrDone ? u'1' : u'0') + shot.ocr;
    const bool textChanged = textKey != m_textFor;
    if (m_foundFor && m_foundFor->second == key && !textChanged)
        return;
    if (!m_foundFor || m_foundFor->first != shot.id) {
        // Nothing of the previous shot shows while this one's is read; the
        // rows keep their room under a cover until the answer replaces them,
        // so the form below does not move twice.
        m_shows->clear();
        m_showsIcon->hide();
        if (!m_foundSection->isHidden()) {
            QWidget *rows = m_foundCover->parentWidget();
            m_foundCover->setGeometry(rows->rect());
            m_foundCover->raise();
            m_foundCover->show();
        }
    }
    m_foundFor = std::make_pair(shot.id, key);
    m_textFor = textKey;
    // Only a text to show is worth a document; the other states are a page each.
    const bool prepareText = textChanged && shot.ocrDone && !shot.ocr.isEmpty();
    if (textChanged && !prepareText)
        m_text->setText(shot.ocrDone, shot.ocr);
    const quint64 serial = ++m_foundSerial;
    // All of these grow with the text: a worker reads it with many matchers
    // and builds the shown document, and only the answer for what is shown
    // now is used, in one step.
    struct Read {
        QList<DetectedItem> items;
        ContentGroup group;
        PreparedText text;
    };
    const Shot copy = shot;
    const QString query = m_text->query();
    const RecognizedTextView::Look look = m_text->look();
    runInBackground(
        this, QThreadPool::globalInstance(),
        [copy, prepareText, query, look] {
            Read read;
            if (!copy.ocr.isEmpty())
                read.items = detected::items(copy.ocr);
            read.group = ContentGroup::forShot(copy);
            if (prepareText)
                read.text = RecognizedTextView::prepare(copy.ocr, query, look);
            return read;
        },
        [this, serial, prepareText](Read read) {
            if (serial != m_foundSerial)
                return;
            if (prepareText)
                m_text->setPrepared(std::move(read.text));
            fillFound(read.items);
            showGroup(read.group);
        });
}

void InspectorView::showGroup(const ContentGroup &group)
{
    if (group.kind == ContentGroup::Kind::app) {
        const QIcon icon = app_icons::icon(group.title, group.bundleID);
        m_showsIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(15, 15), devicePixelRatioF()));
        m_showsIcon->setVisible(!icon.isNull());
        m_shows->setText(plain_text::oneLine(group.title));
    } else {
        m_showsIcon->hide();
        m_shows->setText(QStringLiteral("Unrecognized application"));
    }
}

QWidget *InspectorView::foundRow(const DetectedItem &item, int index)
{
    // The buttons act on the item shown in this place when clicked.
    const auto shown = [this, index]() -> const DetectedItem * {
        return index < m_foundItems.size() ? &m_foundItems.at(index) : nullptr;
    };
    auto *row = new QWidget;
    row->setProperty(foundShapeProperty, foundShape(item));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(kindSymbol(item.kind), QFontMetrics(font()).height(), row));
    auto *text = new ElidedLabel(Qt::ElideMiddle, row);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text, 1);
    if (item.url) {
        QToolButton *open = linkButton(QStringLiteral("Open"), row);
        connect(open, &QToolButton::clicked, this, [this, shown] {
            if (const DetectedItem *item = shown(); item && item->url)
                this->open(*item->url);
        });
        layout->addWidget(open);
    }
    if (item.date) {
        QToolButton *add = linkButton(QStringLiteral("Add"), row);
        add->setToolTip(QStringLiteral("Add to Calendar"));
        connect(add, &QToolButton::clicked, this, [this, shown] {
            if (const DetectedItem *item = shown(); item && item->date && m_shot)
                m_store.createCalendarEvent(*m_shot, timeStampOf(*item->date));
        });
        layout->addWidget(add);
    }
    QToolButton *copy = linkButton(QStringLiteral("Copy"), row);
    connect(copy, &QToolButton::clicked, this, [this, shown] {
        if (const DetectedItem *item = shown())
            m_store.copyString(item->text, DetectedItem::rawValue(item->kind));
    });
    layout->addWidget(copy);
    return row;
}

void InspectorView::fillFound(const QList<DetectedItem> &found)
{
    m_foundCover->hide();
    const QList<DetectedItem> items = found.mid(0, foundItemLimit);
    // The rows act on the shot shown when clicked: the same items of the next
    // shot keep them as they are.
    if (items == m_foundItems && m_foundSection->isHidden() == items.isEmpty())
        return;
    m_foundItems = items;
    m_foundSection->setVisible(!items.isEmpty());
    if (items.isEmpty() || !m_shot) {
        clearRows(m_foundRows);
        return;
    }
    // A row with the symbol and the buttons of the next item in its place
    // only takes its text: rows made anew, and the form laid out around
    // them as each one comes, cost most of a focus change.
    while (m_foundRows->count() > items.size()) {
        QLayoutItem *last = m_foundRows->takeAt(m_foundRows->count() - 1);
        delete last->widget();
        delete last;
    }
    for (int i = 0; i < int(items.size()); ++i) {
        const DetectedItem &item = items.at(i);
        QWidget *row = i < m_foundRows->count() ? m_foundRows->itemAt(i)->widget() : nullptr;
        if (row && row->property(foundShapeProperty).toString() != foundShape(item)) {
            m_foundRows->removeWidget(row);
            delete row;
            row = nullptr;
        }
        if (!row) {
            row = foundRow(item, i);
            m_foundRows->insertWidget(i, row);
        }
        row->setObjectName(item.id());
        auto *text = row->findChild<ElidedLabel *>();
        text->setFullText(plain_text::oneLine(item.text));
        text->setToolTip(plain_text::toolTip(item.text));
    }
}

void InspectorView::fillCodes(const Shot &shot)
{
    if (m_codesBuilt && m_codesFor == shot.barcodes)
        return;
    m_codesFor = shot.barcodes;
    m_codesBuilt = true;
    clearRows(m_codeRows);
    m_codesSection->setVisible(!shot.barcodes.isEmpty());
    const int iconSize = QFontMetrics(font()).height();
    for (const QString &payload : shot.barcodes) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(iconLabel(QStringLiteral("qrcode"), iconSize, row), 0, Qt::AlignVCenter);
        // Two lines at most, the whole payload in the tooltip and in what is
        // selected or copied.
        layout->addWidget(new PayloadLabel(payload, row), 1);
        // A payload opens only as a web, mail or telephone address.
        if (const std::optional<QUrl> url = code_address::openable(payload)) {
            QToolButton *open = linkButton(QStringLiteral("Open"), row);
            const QUrl address = *url;
            connect(open, &QToolButton::clicked, this, [this, address] { this->open(address); });
            layout->addWidget(open);
        }
        QToolButton *copy = linkButton(QStringLiteral("Copy"), row);
        connect(copy, &QToolButton::clicked, this, [this, payload] { m_store.copyString(payload, QStringLiteral("code")); });
        layout->addWidget(copy);
        m_codeRows->addWidget(row);
    }
}

void InspectorView::open(const QUrl &url)
{
    if (openAddress)
        openAddress(url);
}

QFrame *InspectorView::openRecognitionPopover()
{
    if (m_popover)
        m_popover->close();
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto *stack = new QVBoxLayout(popover);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    QLabel *title = inspector_style::plainLabel(QStringLiteral("Correct Recognition"), popover);
    title->setFont(inspector_style::headline(font()));
    stack->addWidget(title);
    QLabel *hint = inspector_style::secondaryLabel(QStringLiteral("Enter the application visible in this screenshot."),
                                                   inspector_style::caption(font()), popover);
    hint->setWordWrap(true);
    stack->addWidget(hint);
    m_sourceDraft = new QLineEdit(popover);
    m_sourceDraft->setPlaceholderText(QStringLiteral("Application"));
    m_sourceDraft->setAccessibleName(QStringLiteral("Application"));
    m_sourceDraft->setText(m_shownName);
    stack->addWidget(m_sourceDraft);
    auto *buttons = new QHBoxLayout;
    auto *automatic = new QPushButton(QStringLiteral("Use Automatic Detection"), popover);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), popover);
    auto *save = new QPushButton(QStringLiteral("Save"), popover);
    save->setDefault(true);
    buttons->addWidget(automatic);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    stack->addLayout(buttons);

    QLineEdit *draft = m_sourceDraft;
    const auto saveOverride = [this, draft, popover] {
        const QString trimmed = draft->text().trimmed();
        if (trimmed.isEmpty() || !m_shot)
            return;
        m_store.setShownName(trimmed, *m_shot);
        m_shownName = trimmed;
        popover->close();
    };
    const auto follow = [draft, save] { save->setEnabled(!draft->text().trimmed().isEmpty()); };
    connect(draft, &QLineEdit::textChanged, popover, follow);
    connect(draft, &QLineEdit::returnPressed, popover, saveOverride);
    connect(save, &QPushButton::clicked, popover, saveOverride);
    connect(cancel, &QPushButton::clicked, popover, &QFrame::close);
    connect(automatic, &QPushButton::clicked, popover, [this, popover] {
        m_shownName.clear();
        if (m_shot)
            m_store.setShownName(QString(), *m_shot);
        popover->close();
    });
    follow();
    m_popover = popover;
    // 340 wide, or wider where the buttons' titles need it (larger fonts).
    popover->setFixedWidth(std::max(340, stack->totalMinimumSize().width()));
    popover->adjustSize();
    // Placed once shown, when its frame, if the platform gives it one, is known.
    popover->show();
    const QRect anchor(m_recognition->mapToGlobal(QPoint(0, 0)), m_recognition->size());
    popover->move(popup_placement::onScreen(anchor, popover->frameSize()));
    draft->setFocus();
    return popover;
}

bool InspectorView::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}
