#include "maintenance/shot_table_model.h"

#include <QThreadPool>

#include <utility>

#include "core/byte_count.h"
#include "platform/date_formatter.h"
#include "store/console_text.h"

ShotTableModel::Row ShotTableModel::Row::of(const Shot &shot, QString suggestion)
{
    return Row{shot.id, shot.path, shot.name, shot.date, shot.bytes, shot.phash, shot.sensitive, std::move(suggestion)};
}

ShotTableModel::ShotTableModel(QList<Column> columns, std::function<bool(const Row &)> isProtected, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_isProtected(std::move(isProtected))
{
}

void ShotTableModel::setRows(QList<Row> rows)
{
    bool sameShots = rows.size() == m_rows.size();
    // Read through const: the rows shown may be shared with a worker acting
    // on them, and a write access would copy them all here.
    for (qsizetype i = 0; sameShots && i < rows.size(); ++i)
        sameShots = rows.at(i).id == m_rows.at(i).id;
    // The list shown until now is let go of on a worker: tens of thousands
    // of rows take longer than a frame to free.
    QList<Row> previous;
    if (sameShots) {
        previous = std::exchange(m_rows, std::move(rows));
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    } else {
        beginResetModel();
        previous = std::exchange(m_rows, std::move(rows));
        endResetModel();
    }
    if (!previous.isEmpty())
        QThreadPool::globalInstance()->start([previous = std::move(previous)] {});
}

void ShotTableModel::prepare() const
{
    // The first date formatted opens the locale's formatter, longer than a frame.
    if (m_columns.contains(Column::taken))
        date_formatter::format(dateTimeOf(0), date_formatter::Style::medium, date_formatter::Style::shortStyle);
}

int ShotTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ShotTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ShotTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const Column column = m_columns.at(index.column());
    if (role == Qt::TextAlignmentRole && column == Column::size)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case Column::name:
        // A file name comes from outside: control characters show as such.
        return m_isProtected && m_isProtected(row) ? QStringLiteral("Sensitive screenshot")
                                                   : console_text::printable(row.name);
    case Column::suggestion:
        return row.suggestion;
    case Column::taken:
        return date_formatter::format(dateTimeOf(row.date), date_formatter::Style::medium,
                                      date_formatter::Style::shortStyle);
    case Column::size:
        return byte_count::fileStyle(row.bytes);
    }
    return {};
}

QVariant ShotTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    // Over its column's figures, which stand right-aligned.
    if (role == Qt::TextAlignmentRole && m_columns.at(section) == Column::size)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (m_columns.at(section)) {
    case Column::name: return QStringLiteral("Name");
    case Column::suggestion: return QStringLiteral("Suggestion");
    case Column::taken: return QStringLiteral("Taken");
    case Column::size: return QStringLiteral("Size");
    }
    return {};
}
