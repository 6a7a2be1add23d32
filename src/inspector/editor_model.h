// The state of one annotation editor sheet and what its commands and its
// canvas do to it: the marks, the recognised lines, the tool and ink, the
// drag in progress and the copy note. Widgets read it and call it; it knows
// nothing of them.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/shot.h"
#include "inspector/annotation.h"

// Text, or one of the mark kinds.
struct EditorTool {
    std::optional<Annotation::Kind> mark;

    static EditorTool text() { return {}; }
    static EditorTool markOf(Annotation::Kind kind) { return {kind}; }
    bool isText() const { return !mark; }
    bool operator==(const EditorTool &) const = default;

    // Text first, then the kinds in their order.
    static QList<EditorTool> all();
    QString title() const;
    QString symbol() const;
    QString hint() const;
    bool showsInks() const;
};

class EditorModel : public QObject {
    Q_OBJECT
public:
    // The user moves less than this before a press becomes a drag.
    static constexpr double dragThreshold = 2;

    explicit EditorModel(QObject *parent = nullptr);

    // Where copied text goes; nothing by default.
    std::function<void(const QString &)> putOnClipboard;

    const QImage &image() const { return m_image; }
    // (1, 1) until the image has been decoded.
    QSizeF pixelSize() const;
    // The decode's result; a null image when the file cannot be read.
    void setImage(const QImage &image);
    // The file was decoded and gave no image.
    bool isUnreadable() const { return m_decoded && m_image.isNull(); }

    const QList<TextBlock> &blocks() const { return m_blocks; }
    void setBlocks(const QList<TextBlock> &blocks);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);

    const QList<Annotation> &items() const { return m_items; }
    EditorTool tool() const { return m_tool; }
    void setTool(EditorTool tool);
    int colorIndex() const { return m_colorIndex; }
    void setColorIndex(int index);
    const QString &labelText() const { return m_labelText; }
    void setLabelText(const QString &text);
    const QString &note() const { return m_note; }

    // The drag in progress, in canvas points.
    std::optional<QPointF> dragStart() const { return m_dragStart; }
    std::optional<QPointF> dragCurrent() const { return m_dragCurrent; }
    void setDrag(QPointF start, QPointF current);
    void clearDrag();

    // The size at which the image is shown in an area of `area`: as large as
    // fits, larger than the image too; a square before the image is known.
    QSizeF fitted(QSizeF area) const;

    // A finished drag and a click, in canvas points, on an image shown at `fitted`.
    void finishDrag(QPointF start, QPointF end, QSizeF fitted);
    void click(QPointF location, QSizeF fitted);
    // The block under a point, searched from the last, a block with text before
    // a blank one; for the Text tool.
    std::optional<qsizetype> blockAt(QPointF location, QSizeF fitted) const;
    // Whether a block holds no text that shows: never barred, copied or outlined.
    static bool isBlank(const TextBlock &block);
    // Text with nothing visible in it copies nothing.
    void copy(const QString &text);

    // The footer's commands.
    void coverSensitive(const std::function<QStringList(const QString &)> &matches);
    void coverAllText();
    void addRedaction(const QRectF &normalised);
    // Undo takes the last mark off; redo puts back the marks undone, last
    // undone first, until a new mark or Clear forgets them.
    void undo();
    void redo();
    bool canRedo() const { return !m_undone.isEmpty(); }
    void clear();

    // "3 marks", "1 mark".
    QString countText() const;
    // "redacted" when every mark is a black bar or a blur, else "edited".
    static QString suffixFor(const QList<Annotation> &items);

signals:
    void changed();

private:
    void append(Annotation::Kind kind, QPointF start, QPointF end, int number, const QString &text);

    QImage m_image;
    bool m_decoded = false;
    QList<TextBlock> m_blocks;
    bool m_loading = true;
    QList<Annotation> m_items;
    QList<Annotation> m_undone;
    EditorTool m_tool;
    int m_colorIndex = 0;
    QString m_labelText = QStringLiteral("Note");
    QString m_note;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragCurrent;
};
