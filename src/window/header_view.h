// The line above the gallery: the current view's title and, on the same
// baseline, what the gallery holds and what the store is doing.
#pragma once

#include <QString>
#include <QWidget>

class CoalescedRefresh;
class Store;

namespace header {

// "<n> shots", the size when above zero, the reading progress, the status,
// joined with " · ".
QString subtitle(qsizetype visibleCount, qint64 visibleBytes, int ocrRemaining, const QString &status);

} // namespace header

class HeaderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedHeight = 46;

    explicit HeaderView(Store &store, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    // Runs a pending refresh now (tests).
    void flush();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    Store &m_store;
    CoalescedRefresh *m_refresh = nullptr;
    QString m_title;
    QString m_subtitle;
};
