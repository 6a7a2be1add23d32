// Shots pinned to the screen: each in a small frameless window kept above the
// others on every desktop, movable and resizable, with unpin, open and fade
// buttons that show while the pointer is over it. One window per shot; an
// unpinned window is freed.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include "store/store_dependencies.h"

class QToolButton;

// The content and window of one pinned shot.
class PinnedWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr double fadedOpacity = 0.55;

    PinnedWindow(const QImage &image, bool translucent);

    double opacity() const { return m_opacity; }
    // Toggles between full and faded, the fade button's symbol following.
    void fade();
    QString fadeSymbol() const;
    QToolButton *unpinButton() const { return m_unpin; }
    QToolButton *openButton() const { return m_open; }
    QToolButton *fadeButton() const { return m_fade; }
    bool buttonsShown() const;

signals:
    void unpinRequested();
    void openRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Where the left button went down, and the edges it was on (none: the
    // background, which moves the window).
    struct Press {
        QPoint at;
        Qt::Edges edges;
    };
    void setHovering(bool hovering);
    Qt::Edges edgesAt(const QPoint &point) const;

    QImage m_image;
    bool m_translucent;
    std::optional<Press> m_press;
    double m_opacity = 1.0;
    QWidget *m_buttons = nullptr;
    QToolButton *m_unpin = nullptr;
    QToolButton *m_open = nullptr;
    QToolButton *m_fade = nullptr;
};

class PinBoard : public QObject, public PinService {
    Q_OBJECT
public:
    static constexpr double largest = 460;
    static constexpr double firstInset = 40;
    static constexpr double cascadeStep = 26;

    explicit PinBoard(QObject *parent = nullptr);
    ~PinBoard() override;

    // The window's size in device-independent pixels for an image of that
    // size: large images fit into 460 × 460 keeping their proportions, small
    // ones keep their size, and no window is smaller than 160 × 120.
    static QSizeF windowSize(const QSizeF &image);
    // Where the nth further window goes: 40 inside the top-right corner of the
    // available area, each next one 26 further left and down, and always inside it.
    static QPoint placement(const QRect &available, const QSize &size, int n);

    void pin(const Shot &shot) override;
    void unpin(qint64 id) override;
    void unpinAll() override;
    void unpinSensitive() override;

    bool isPinned(qint64 id) const { return m_windows.contains(id); }
    bool isLoading(qint64 id) const { return m_loading.contains(id); }
    PinnedWindow *window(qint64 id) const;
    int count() const { return int(m_windows.size()); }

    // How files are opened; the desktop's handler by default.
    std::function<void(const QUrl &)> openFile;
    // Whether windows may be translucent; a running compositor by default.
    std::function<bool()> translucency;

signals:
    // A pin's decode ended, with or without a window, also one dropped
    // because the shot was unpinned meanwhile (tests).
    void settled(qint64 id);

private:
    struct Loading {
        quint64 token = 0;
        bool sensitive = false;
    };
    struct Pinned {
        QPointer<PinnedWindow> window;
        bool sensitive = false;
    };
    void loaded(qint64 id, quint64 token, const QString &path, const QImage &image, QSize original);

    QHash<qint64, Pinned> m_windows;
    QHash<qint64, Loading> m_loading;
    quint64 m_nextToken = 0;
    QThreadPool m_pool;
};
