// The annotation editor's drawing surface: the shot fitted into the area,
// the blurred regions, the recognised lines while the Text tool is in use,
// the marks and the shape being dragged; presses become drags and clicks on
// the editor's model.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <optional>

class EditorModel;
struct Annotation;

class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditorCanvas(EditorModel &model, QWidget *parent = nullptr);

    // The image's size on screen and where its top-left corner is.
    QSizeF fittedSize() const;
    QPointF origin() const;

    QSize minimumSizeHint() const override { return QSize(640, 400); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintImage(QPainter &painter, const QSizeF &fitted);
    void paintMark(QPainter &painter, const Annotation &mark, const QSizeF &fitted) const;
    void paintPreview(QPainter &painter, QPointF start, QPointF current) const;
    // The image scaled for the screen, and the same blurred, made once per size.
    void prepareImages(const QSizeF &fitted);

    EditorModel &m_model;
    QImage m_source;
    QPixmap m_shown;
    QPixmap m_blurred;
    QSize m_shownFor;
    bool m_blurredMade = false;
    std::optional<QPointF> m_press;
    bool m_dragging = false;
};
