// The toolbar's search field, bound both ways to the store's query: each
// change of its text, typed or set by the store, runs one search, on a worker
// thread. The text editing keys stay with the field while it has the focus,
// also those that the window's menus bind to commands on the selection.
#pragma once

#include <QLineEdit>

class Store;

class SearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchField(Store &store, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void textChangedHere(const QString &text);
    void queryChangedInStore();

    Store &m_store;
};
