// The rows of a maintenance sheet's table: a shot each, with the columns the
// sheet asks for. A new list that holds the same shots in the same order only
// repaints; any other change starts the table afresh.
#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <functional>

#include "core/shot.h"

class ShotTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { name, suggestion, taken, size };
    // What a row shows of its shot and what the sheet checks again before
    // acting on it: a few fields, not the whole record, so that lists of tens
    // of thousands of rows are made, handed over and let go of quickly.
    struct Row {
        qint64 id = 0;
        QString path;
        QString name;
        TimeStamp date = 0;
        qint64 bytes = 0;
        qint64 phash = 0;
        QStringList sensitive;
        QString suggestion;

        static Row of(const Shot &shot, QString suggestion = {});
    };

    // `isProtected` decides which names are hidden as "Sensitive screenshot".
    ShotTableModel(QList<Column> columns, std::function<bool(const Row &)> isProtected, QObject *parent = nullptr);

    void setRows(QList<Row> rows);
    // Does ahead what the first rows shown would do once per process.
    void prepare() const;
    const QList<Row> &rows() const { return m_rows; }
    qint64 idAt(int row) const { return m_rows.at(row).id; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Column> m_columns;
    std::function<bool(const Row &)> m_isProtected;
    QList<Row> m_rows;
};

// Lists of tens of thousands of rows grow by moving memory.
Q_DECLARE_TYPEINFO(ShotTableModel::Row, Q_RELOCATABLE_TYPE);
