// A layout that lines its items up left to right at their ideal sizes and
// wraps them into rows, each row as tall as its tallest item, items top-aligned.
#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>

#include <optional>

namespace flow {

struct Placement {
    QSize size;               // the width limit and the height the rows take
    QList<QPoint> positions;  // each item's top-left corner, relative to the origin
    bool operator==(const Placement &) const = default;
};

// Without a width the limit is 260. A new row starts before an item when the
// row has items already and the item would pass the limit.
constexpr int defaultLimit = 260;
Placement measure(const QList<QSize> &sizes, std::optional<int> width, int spacing);

} // namespace flow

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSize> itemSizes() const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};
