// The thumbnail of one shot, for every window: a lock when the shot is hidden,
// the decoded image scaled to fit, else a photo symbol, with a line saying so
// where the file cannot be read and there is room for it. Loads while shown,
// through the process's ThumbLoader and ThumbCache.
#pragma once

#include <QImage>
#include <QWidget>

#include "core/shot.h"

class ThumbLoader;

class Thumb : public QWidget {
    Q_OBJECT
public:
    explicit Thumb(QWidget *parent = nullptr);
    Thumb(const Shot &shot, bool obscured, QWidget *parent = nullptr, ThumbLoader *loader = nullptr);
    ~Thumb() override;

    // A new path or obscured state loads again; anything else of the shot is
    // kept for the next load.
    void setShot(const Shot &shot, bool obscured);
    const Shot &shot() const { return m_shot; }
    bool obscured() const { return m_obscured; }
    // What was decoded of the shot's file; kept while obscured, and never shown
    // for another file: a new path clears it.
    const QImage &image() const { return m_image; }
    // The shot's file was tried and gave no image.
    bool unreadable() const;

    // Paints what a Thumb of that state shows, for views that draw many of them.
    static void paint(QPainter &painter, const QRectF &area, const QImage &image, bool obscured, const QPalette &palette);
    // The same for a file that cannot be read: the symbol, and below it the
    // words where the area has room for them.
    static void paintUnreadable(QPainter &painter, const QRectF &area, const QFont &font, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString key() const;
    void load();
    void stopLoading();
    void loaded(const QString &path);
    void failed(const QString &path);
    void stale(const QString &path);

    ThumbLoader *m_loader;
    Shot m_shot;
    bool m_obscured = false;
    QImage m_image;
    // The path being decoded for this view, and the key of a load that found
    // no image: it is not tried again until the key changes.
    QString m_loading;
    QString m_failedKey;
};
