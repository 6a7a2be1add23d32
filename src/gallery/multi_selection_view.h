// The right-hand pane while two or more shots are selected: how many, their
// size, and filing, tagging, forgetting and trashing them all at once. Acts on
// the selected shots the gallery shows.
#pragma once

#include <QWidget>

#include "store/coalesced_refresh.h"

class QLabel;
class QLineEdit;
class QPushButton;
class Store;

class MultiSelectionView : public QWidget {
    Q_OBJECT
public:
    explicit MultiSelectionView(Store &store, QWidget *parent = nullptr);

    QLineEdit &tagField() const { return *m_tag; }
    QPushButton &fileButton() const { return *m_file; }
    QString selectedText() const;
    QString sizeText() const;

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submitTag();
    // A change arrived while the pane was hidden: worked out when it shows.
    bool m_stale = false;

    Store &m_store;
    QLabel *m_selected;
    QLabel *m_size;
    QPushButton *m_file;
    QLineEdit *m_tag;
    QPushButton *m_forget;
    QPushButton *m_trash;
    CoalescedRefresh *m_refresh = new CoalescedRefresh([this] { refresh(); }, this);
};
