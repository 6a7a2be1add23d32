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

#include "inspector/flatten_blur.h"

class EditorModel;
class QThreadPool;
struct Annotation;

class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    // The image is scaled for the screen on `pool`.
    EditorCanvas(EditorModel &model, QThreadPool *pool, QWidget *parent = nullptr);

    // The image's size on screen and where its top-left corner is.
    QSizeF fittedSize() const;
    QPointF origin() const;

    // Whether the decoded image is still being scaled for the screen; until
    // then the area shows no picture, or the last one stretched.
    bool isPreparing() const { return m_scaling.isValid(); }

    QSize minimumSizeHint() const override { return QSize(640, 400); }

signals:
    void preparingChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintImage(QPainter &painter, const QSizeF &fitted);
    void paintMark(QPainter &painter, const Annotation &mark, const QSizeF &fitted) const;
    void paintPreview(QPainter &painter, QPointF start, QPointF current) const;
    // Starts scaling the image for the screen at `fitted` on the pool, unless
    // that is done or under way; one scaling at a time, the newest size next.
    void prepareImages(const QSizeF &fitted);
    void startScaling(QSize pixels);

    EditorModel &m_model;
    QThreadPool *m_pool;
    QImage m_source;
    // The image scaled for the screen, and the same with the blur marks' regions blurred.
    QPixmap m_shown;
    QPixmap m_blurred;
    QSize m_shownFor;
    // The size being scaled to on the pool, and the one wanted after it.
    QSize m_scaling;
    QSize m_wanted;
    // The regions, in pixels of the shown image, and their strengths that
    // m_blurred was made for.
    QList<flatten_blur::Region> m_blurredFor;
    std::optional<QPointF> m_press;
    bool m_dragging = false;
};
