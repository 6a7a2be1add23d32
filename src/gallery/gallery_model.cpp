#include "gallery/gallery_model.h"

#include <QMimeData>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include "core/settings.h"
#include "store/main_thread_task.h"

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

GalleryModel::Difference GalleryModel::difference(const QList<ShotSection> &oldSections,
                                                  const std::vector<Row> &oldRows,
                                                  const QList<ShotSection> &sections, std::vector<Row> rows)
{
    Difference result;
    layOut(sections, rows);
    const int oldCount = int(oldRows.size());
    const int newCount = int(rows.size());

    // Both rows stand for the same thing: the same shot, or headers of the
    // same title. Lists of one library share its records: the same record is
    // the same shot without reading it (a search keeps most rows, and reading
    // the id of each of tens of thousands of large records is a miss each time).
    const auto sameRow = [&](const Row &was, const Row &now) {
        if (was.record == now.record)
            return was.record || oldSections[was.section].title == sections[now.section].title;
        return was.record && now.record && was.record->id == now.record->id;
    };
    int head = 0;
    while (head < oldCount && head < newCount && sameRow(oldRows[head], rows[head]))
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && sameRow(oldRows[oldCount - 1 - tail], rows[newCount - 1 - tail]))
        ++tail;

    const auto differs = [&](int oldRow, int newRow) {
        const Shot *before = oldRows[oldRow].record;
        const Shot *now = rows[newRow].record;
        // A search or a filter picks other shots of the same library: the
        // records themselves are shared, and only a reload makes new ones.
        return before && before != now && !(*before == *now);
    };
    for (int row = 0; row < head; ++row) {
        if (differs(row, row))
            result.changed.push_back(row);
    }
    for (int i = 0; i < tail; ++i) {
        if (differs(oldCount - tail + i, newCount - tail + i))
            result.changed.push_back(newCount - tail + i);
    }
    result.head = head;
    result.tail = tail;
    result.rows = std::move(rows);
    return result;
}

GalleryModel::~GalleryModel()
{
    // The worker reads the rows, which go before the pool (a child) does.
    if (m_differ)
        m_differ->waitForDone();
}

void GalleryModel::refresh()
{
    if (m_diffing)
        m_differ->waitForDone();
    QList<ShotSection> sections = m_store.sections();
    Difference found = difference(m_sections, m_rows, sections, std::move(m_spareRows));
    apply(std::move(sections), std::move(found));
}

void GalleryModel::refreshSoon()
{
    if (m_diffing) {
        m_diffAgain = true;
        return;
    }
    QList<ShotSection> sections = m_store.sections();
    qsizetype total = 0;
    for (const ShotSection &section : std::as_const(sections))
        total += section.shots.size() + 1;
    // Below this many rows the difference takes less than a millisecond.
    constexpr qsizetype manyRows = 4000;
    if (std::max(total, qsizetype(m_rows.size())) < manyRows) {
        apply(std::move(sections), difference(m_sections, m_rows, sections, std::move(m_spareRows)));
        return;
    }
    if (!m_differ) {
        m_differ = new QThreadPool(this);
        m_differ->setMaxThreadCount(1);
    }
    m_diffing = true;
    struct Found {
        QList<ShotSection> sections;
        Difference difference;
    };
    // The worker holds the sections of both sides, so every record it reads
    // stays as it is until it is done. It reads the rows shown in place: they
    // change only in apply(), after it, or in refresh(), which waits for it.
    auto work = [oldSections = m_sections, oldRows = &m_rows, sections = std::move(sections),
                 spare = std::move(m_spareRows)]() mutable {
        Found found;
        found.difference = difference(oldSections, *oldRows, sections, std::move(spare));
        QHash<qint64, int> rowByID;
        rowByID.reserve(qsizetype(found.difference.rows.size()));
        for (int row = 0; row < int(found.difference.rows.size()); ++row) {
            if (const Shot *record = found.difference.rows[size_t(row)].record)
                rowByID.insert(record->id, row);
        }
        found.difference.rowByID = std::move(rowByID);
        found.sections = std::move(sections);
        return found;
    };
    runInBackground(this, m_differ, std::move(work), [this, generation = m_generation](Found found) {
        m_diffing = false;
        if (generation == m_generation)
            apply(std::move(found.sections), std::move(found.difference));
        else
            m_diffAgain = true; // the rows changed meanwhile (a refresh at once)
        if (std::exchange(m_diffAgain, false))
            m_refresh->schedule();
    });
}

void GalleryModel::apply(QList<ShotSection> sections, Difference found)
{
    ++m_generation;
    std::vector<Row> &rows = found.rows;
    const int oldCount = int(m_rows.size());
    const int newCount = int(rows.size());
    const int head = found.head;
    const int tail = found.tail;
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
    QList<ShotSection> before = std::exchange(m_sections, std::move(sections));
    m_rows.swap(rows);
    if (inserted > 0)
        endInsertRows();
    m_spareRows = std::move(rows);
    // The spare rows grow with the rows, here (and when made) rather than
    // on a keystroke: a megabyte of memory never written to yet costs
    // milliseconds to write. Not at all while the worker is at the rows:
    // the next difference takes them on its way there.
    if (m_spareRows.capacity() < m_rows.size() && !found.rowByID)
        m_spareRows.assign(m_rows.size(), Row{});
    if (found.rowByID) {
        m_rowByID = std::move(*found.rowByID);
        m_rowByIDKnown = true;
    } else {
        m_rowByIDKnown = false;
        m_rowByID.clear();
    }
    // The sections shown until now may be the last hold on a library that
    // the store replaced: freeing every record of it takes longer than a frame.
    if (m_differ)
        m_differ->start([before = std::move(before)]() mutable { before.clear(); });
    std::vector<int> &changed = found.changed;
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
