#include "gallery/gallery_model.h"

#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "core/settings.h"

GalleryModel::GalleryModel(Store &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    // A new query changes no row until its search is shown (with its excerpts).
    for (auto signal : {&Store::shotsChanged, &Store::filterChanged, &Store::snippetsChanged})
        connect(&store, signal, this, &GalleryModel::scheduleRefresh);
    Settings &settings = store.settings();
    connect(&settings, &Settings::gallerySortChanged, this, &GalleryModel::scheduleRefresh);
    connect(&settings, &Settings::groupByDayChanged, this, &GalleryModel::scheduleRefresh);
    m_sections = store.sections();
    layOut(m_sections, m_rows);
    m_spareRows.assign(m_rows.size(), Row{});
}

int GalleryModel::rowOf(qint64 id) const
{
    if (!m_rowByIDKnown) {
        m_rowByID.clear();
        m_rowByID.reserve(qsizetype(m_rows.size()));
        for (int row = 0; row < int(m_rows.size()); ++row) {
            if (m_rows[row].record)
                m_rowByID.insert(m_rows[row].record->id, row);
        }
        m_rowByIDKnown = true;
    }
    return m_rowByID.value(id, -1);
}

void GalleryModel::scheduleRefresh()
{
    // A reload assigns several fields one after another: one refresh for all.
    m_refresh->schedule();
}

void GalleryModel::layOut(const QList<ShotSection> &sections, std::vector<Row> &rows)
{
    rows.clear();
    qsizetype total = 0;
    for (const ShotSection &section : sections)
        total += section.shots.size() + 1;
    rows.reserve(total);
    for (int s = 0; s < sections.size(); ++s) {
        if (!sections[s].title.isEmpty())
            rows.push_back(Row{s, nullptr});
        for (const Shot &shot : sections[s].shots)
            rows.push_back(Row{s, &shot});
    }
}

bool GalleryModel::sameRow(const Row &was, const QList<ShotSection> &sections, const Row &now) const
{
    // Lists of one library share its records: the same record is the same
    // shot without reading it (a search keeps most rows, and reading the id
    // of each of tens of thousands of large records is a miss each time).
    if (was.record == now.record)
        return was.record || m_sections[was.section].title == sections[now.section].title;
    return was.record && now.record && was.record->id == now.record->id;
}

void GalleryModel::refresh()
{
    QList<ShotSection> sections = m_store.sections();
    std::vector<Row> &rows = m_spareRows;
    layOut(sections, rows);
    const int oldCount = int(m_rows.size());
    const int newCount = int(rows.size());

    // Rows that stay at both ends, then the differing stretch in between.
    int head = 0;
    while (head < oldCount && head < newCount && sameRow(m_rows[head], sections, rows[head]))
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && sameRow(m_rows[oldCount - 1 - tail], sections, rows[newCount - 1 - tail]))
        ++tail;

    const auto differs = [&](int oldRow, int newRow) {
        const Shot *before = m_rows[oldRow].record;
        const Shot *now = rows[newRow].record;
        // A search or a filter picks other shots of the same library: the
        // records themselves are shared, and only a reload makes new ones.
        return before && before != now && !(*before == *now);
    };
    // Which kept rows show a changed shot, by their new row.
    std::vector<int> changed;
    for (int row = 0; row < head; ++row) {
        if (differs(row, row))
            changed.push_back(row);
    }
    for (int i = 0; i < tail; ++i) {
        if (differs(oldCount - tail + i, newCount - tail + i))
            changed.push_back(newCount - tail + i);
    }

    const int removed = oldCount - head - tail;
    const int inserted = newCount - head - tail;
    // Within the stretch, the old rows go and the new ones come. A new shot at
    // the top, or shots leaving, make a short stretch; a new order or filter
    // a long one, which is what it is.
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), head, head + removed - 1);
        m_rows.erase(m_rows.begin() + head, m_rows.begin() + head + removed);
        endRemoveRows();
    }
    if (inserted > 0)
        beginInsertRows(QModelIndex(), head, head + inserted - 1);
    m_sections = std::move(sections);
    m_rows.swap(rows);
    if (inserted > 0)
        endInsertRows();
    // The spare rows grow with the rows, here (and when made) rather than
    // on a keystroke: a megabyte of memory never written to yet costs
    // milliseconds to write.
    if (m_spareRows.capacity() < m_rows.size())
        m_spareRows.assign(m_rows.size(), Row{});
    m_rowByIDKnown = false;
    m_rowByID.clear();
    std::sort(changed.begin(), changed.end());
    for (size_t i = 0; i < changed.size();) {
        size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
            ++j;
        emit dataChanged(index(changed[i]), index(changed[j]));
        i = j + 1;
    }
    emit refreshed();
}

int GalleryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const Shot *GalleryModel::shotAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_rows[row].record;
}

QVariant GalleryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const int row = index.row();
    switch (role) {
    case IsHeaderRole:
        return isHeader(row);
    case ShotIDRole:
        return isHeader(row) ? QVariant() : QVariant(shotAt(row)->id);
    case Qt::DisplayRole:
        return isHeader(row) ? titleAt(row) : shotAt(row)->name;
    default:
        return {};
    }
}

Qt::ItemFlags GalleryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || isHeader(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList GalleryModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *GalleryModel::mimeData(const QModelIndexList &indexes) const
{
    // A drag carries the one shot dragged; a protected one carries nothing.
    auto *mime = new QMimeData;
    for (const QModelIndex &index : indexes) {
        const Shot *shot = shotAt(index.row());
        if (shot && !m_store.isProtected(*shot)) {
            mime->setUrls({QUrl::fromLocalFile(shot->path)});
            break;
        }
    }
    return mime;
}
