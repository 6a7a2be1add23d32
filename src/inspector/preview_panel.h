// The shared preview window: the shots' images one at a time, scaled to fit,
// "name — i of n" as its title; Left and Right move, Space or Escape closes.
// An ordinary window, transient for the main window, that takes the focus.
// Images are decoded on a worker; only the newest decode is shown.
#pragma once

#include <QImage>
#include <QList>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "store/store_dependencies.h"

class PreviewPanel : public QWidget, public PreviewService {
    Q_OBJECT
public:
    static constexpr int decodedPixels = 2560;

    PreviewPanel();
    ~PreviewPanel() override;

    // Nothing for an empty list; the same list while shown closes the panel;
    // otherwise the list is shown from the index, clamped to the list.
    void show(const QList<QUrl> &urls, int startIndex) override;
    void closeAndForget() override;

    const QList<QUrl> &urls() const { return m_urls; }
    int index() const { return m_index; }
    void setIndex(int index);
    const QImage &image() const { return m_image; }
    // "name — i of n".
    static QString title(const QList<QUrl> &urls, int index);

    // The window the panel belongs to; the application's main window by default.
    std::function<QWidget *()> owner;

signals:
    // The image of the current item was decoded, or failed to (tests).
    void imageShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load();
    void attachToOwner();
    void placeOverOwner();

    QList<QUrl> m_urls;
    int m_index = 0;
    QImage m_image;
    bool m_failed = false;
    quint64 m_serial = 0;
    QThreadPool m_pool;
};
