// The inspector's tags as small capsules, each with a remove button, wrapping
// onto as many rows as the pane's width needs.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class FlowLayout;
class QToolButton;

// One tag: its text, cut in the middle when the chip would be wider than
// `maxWidth` (the whole tag is in the tooltip), and a remove button that
// always shows.
class TagChip : public QWidget {
    Q_OBJECT
public:
    TagChip(const QString &tag, QWidget *parent = nullptr);

    const QString &tag() const { return m_tag; }
    QString shownText() const { return m_shown; }
    QToolButton *removeButton() const { return m_remove; }
    void setMaximumChipWidth(int width);
    QSize sizeHint() const override;

signals:
    void removeRequested(const QString &tag);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void elide();

    QString m_tag;
    QString m_shown;
    int m_maxWidth = QWIDGETSIZE_MAX;
    QToolButton *m_remove = nullptr;
};

class TagChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 5;

    explicit TagChips(std::function<void(const QString &)> remove, QWidget *parent = nullptr);

    // Chips follow the list they are given, in its order.
    void setTags(const QStringList &tags);
    const QStringList &tags() const { return m_tags; }
    QList<TagChip *> chips() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void limitChips();

    std::function<void(const QString &)> m_remove;
    QStringList m_tags;
    FlowLayout *m_flow = nullptr;
};
