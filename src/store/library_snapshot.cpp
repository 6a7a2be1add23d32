#include "store/library_snapshot.h"

#include <QCollator>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>

#include <algorithm>
#include <tuple>
#include <bit>
#include <limits>

#include "core/database.h"
#include "core/loop_pool.h"
#include "store/finder_order.h"

namespace {

const QString projectTagPrefix = QStringLiteral("project:");
const QString stackSymbol = QStringLiteral("square.stack.3d.up");
const QString stackPrefix = QStringLiteral("stack:");
constexpr TimeStamp weekSeconds = 7 * 86400;
constexpr TimeStamp never = std::numeric_limits<TimeStamp>::infinity();
constexpr int similarBitsBelow = 11;

ContentGroup protectedPlaceholder()
{
    return ContentGroup{QStringLiteral("unknown"), QStringLiteral("Screenshot"), ContentGroup::Kind::unknown, QString()};
}

quint8 bitOf(SmartCollection collection)
{
    return quint8(1u << static_cast<int>(collection));
}

quint8 smartMaskOf(const Shot &shot, const text_match::LoweredText &text, const ContentGroup &group)
{
    static const QList<SmartCollection> collections = SmartCollection::allCases();
    quint8 mask = 0;
    for (SmartCollection collection : collections) {
        if (collection.matches(shot, text, group))
            mask |= bitOf(collection);
    }
    return mask;
}

quint8 smartMaskOf(const Shot &shot)
{
    if (!SmartCollection::readsText(shot))
        return 0;
    const text_match::LoweredText text(shot.ocr);
    return smartMaskOf(shot, text, ContentGroup::forShot(shot, text));
}

// A shot's group and collections, the group taken from `knownGroup` when it
// is given. The shot's text is prepared once for all of them, and only when
// one of them reads it.
std::pair<ContentGroup, quint8> classify(const Shot &shot, const ContentGroup *knownGroup)
{
    std::optional<text_match::LoweredText> text;
    auto prepared = [&]() -> const text_match::LoweredText & {
        if (!text)
            text.emplace(shot.ocr);
        return *text;
    };
    ContentGroup group;
    if (knownGroup)
        group = *knownGroup;
    else
        group = ContentGroup::readsText(shot) ? ContentGroup::forShot(shot, prepared()) : ContentGroup::forShot(shot);
    const quint8 mask = SmartCollection::readsText(shot) ? smartMaskOf(shot, prepared(), group) : 0;
    return {std::move(group), mask};
}

// A reload shares the texts that did not change with the list it replaces,
// so equal texts are nearly always one and the same storage.
bool sameText(const QString &a, const QString &b)
{
    return a.isSharedWith(b) || a == b;
}

// One group's count and stack, from its shots in catalogue order.
struct GroupTally {
    const ContentGroup *first = nullptr;
    int count = 0;
    // Stacks: protected shots stay out; the newest member names it.
    // (inStack() tells membership by the same rule.)
    const ContentGroup *newestGroup = nullptr;
    TimeStamp newest = 0;
    QList<qint64> ids;

    void add(const ContentGroup &group, const Shot &shot, const LibrarySnapshot::Protection &protection)
    {
        ++count;
        if (group.kind != ContentGroup::Kind::app || protection.covers(shot))
            return;
        // Strictly newer only: among equal dates the first in catalogue order wins.
        if (!newestGroup || shot.date > newest) {
            newest = shot.date;
            newestGroup = &group;
        }
        ids.append(shot.id);
    }

    std::optional<ShotStack> stack() const
    {
        if (ids.size() < 2)
            return std::nullopt;
        return ShotStack{stackPrefix + first->key, newestGroup->title, stackSymbol, newestGroup->bundleID,
                         QSet<qint64>(ids.cbegin(), ids.cend()), newest};
    }
};

} // namespace

bool LibrarySnapshot::Protection::covers(const Shot &shot) const
{
    return protectSensitive && !shot.sensitive.isEmpty() && !unlocked.contains(shot.id);
}

bool LibrarySnapshot::View::operator==(const View &other) const
{
    return filter == other.filter && matched == other.matched && sort == other.sort && groupByDay == other.groupByDay;
}

bool LibrarySnapshot::Classified::groupHolds(const Shot &shot) const
{
    return known && trusted == shot.appAttributionTrusted && sameText(shownName, shot.shownName)
        && sameText(appName, shot.appName) && sameText(bundleID, shot.bundleID) && sameText(ocr, shot.ocr);
}

bool LibrarySnapshot::Classified::maskHolds(const Shot &shot, const ContentGroup &groupNow) const
{
    // The collections read the text and, through the group, the attribution.
    return known && ocrDone == shot.ocrDone && sameText(ocr, shot.ocr) && group == groupNow;
}

void LibrarySnapshot::Classified::remember(const Shot &shot, const ContentGroup &groupNow, quint8 maskNow)
{
    shownName = shot.shownName;
    appName = shot.appName;
    bundleID = shot.bundleID;
    ocr = shot.ocr;
    known = true;
    trusted = shot.appAttributionTrusted;
    ocrDone = shot.ocrDone;
    group = groupNow;
    mask = maskNow;
}

std::shared_ptr<LibrarySnapshot> LibrarySnapshot::build(QList<Shot> shots, const LibrarySnapshot *previous,
                                                        const Protection &protection, Grouping grouping)
{
    auto next = std::make_shared<LibrarySnapshot>();
    LibrarySnapshot &s = *next;
    s.m_shots = std::move(shots);
    s.m_protection = protection;
    // Only read from here on, by every worker: no access may copy the list.
    const QList<Shot> &list = std::as_const(s.m_shots);
    const qsizetype count = list.size();

    s.m_positionByID.reserve(count);
    s.m_ids.reserve(size_t(count));
    s.m_dates.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        s.m_positionByID.insert(list[i].id, i);
        s.m_ids.push_back(list[i].id);
        s.m_dates.push_back(list[i].date);
    }

    for (const Shot &shot : list)
        s.countTags(shot, 1);
    s.publishTags();

    s.m_classified.resize(count);
    if (grouping == Grouping::later) {
        s.m_grouped = false;
        s.m_groupAt.resize(count);
        s.deriveFromGroups();
        s.deriveCounts();
        return next;
    }

    // What the previous snapshot cannot answer is worked out on every core.
    std::vector<char> fresh(size_t(count), 0);
    constexpr qsizetype chunk = 256;
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += chunk)
        starts.push_back(start);
    Classified *out = s.m_classified.data();
    QtConcurrent::blockingMap(&loop_pool::instance(), starts, [&](qsizetype start) {
        for (qsizetype i = start; i < std::min(count, start + chunk); ++i) {
            const Shot &shot = list[i];
            const Classified *before = nullptr;
            if (previous) {
                const qsizetype at = previous->positionOf(shot.id);
                if (at >= 0)
                    before = &previous->m_classified.at(at);
            }
            const bool groupStays = before && before->groupHolds(shot);
            if (groupStays && before->maskHolds(shot, before->group)) {
                out[i].remember(shot, before->group, before->mask);
            } else {
                const auto [group, mask] = classify(shot, groupStays ? &before->group : nullptr);
                out[i].remember(shot, group, mask);
            }
            fresh[size_t(i)] = !groupStays;
        }
    });

    // Equal fresh groups share one copy, so that runs of one application are
    // told apart by their storage.
    QSet<ContentGroup> pool;
    for (qsizetype i = 0; i < count; ++i) {
        if (fresh[size_t(i)])
            out[i].group = *pool.insert(out[i].group);
    }

    s.m_groupAt.reserve(count);
    const ContentGroup placeholder = protectedPlaceholder();
    for (qsizetype i = 0; i < count; ++i)
        s.m_groupAt.append(protection.covers(list[i]) ? placeholder : out[i].group);

    s.deriveFromGroups();
    s.deriveCounts();
    return next;
}

void LibrarySnapshot::deriveFromGroups()
{
    // Application groups with their counts. Shots with one group share its
    // storage, so most keys are told apart without comparing texts.
    using Gathered = GroupTally;
    QHash<QString, int> slotOfKey;
    QList<Gathered> gathered;
    const ContentGroup *lastGroup = nullptr;
    int lastSlot = -1;
    for (qsizetype i = 0; i < m_shots.size(); ++i) {
        const ContentGroup &group = m_groupAt.at(i);
        if (!lastGroup || !sameText(group.key, lastGroup->key)) {
            auto slot = slotOfKey.constFind(group.key);
            if (slot == slotOfKey.constEnd()) {
                slot = slotOfKey.insert(group.key, int(gathered.size()));
                gathered.append(Gathered{&group, 0, nullptr, 0, {}});
            }
            lastGroup = &group;
            lastSlot = *slot;
        }
        gathered[lastSlot].add(group, m_shots.at(i), m_protection);
    }

    QList<ContentGroupCount> groups;
    QList<ShotStack> stacks;
    for (const Gathered &entry : std::as_const(gathered)) {
        if (entry.first->kind != ContentGroup::Kind::app)
            continue;
        groups.append({*entry.first, entry.count});
        if (std::optional<ShotStack> stack = entry.stack())
            stacks.append(std::move(*stack));
    }
    const QCollator collator = finderCollator();
    std::stable_sort(groups.begin(), groups.end(), [&](const ContentGroupCount &a, const ContentGroupCount &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return collator.compare(a.group.title, b.group.title) < 0;
    });
    std::stable_sort(stacks.begin(), stacks.end(),
                     [](const ShotStack &a, const ShotStack &b) { return a.newest > b.newest; });
    m_contentGroups = std::move(groups);

    QSet<QString> stackIDs;
    for (const ShotStack &stack : std::as_const(stacks))
        stackIDs.insert(stack.id);
    m_shotStacks = std::move(stacks);
    m_stackIDs = std::move(stackIDs);
}

void LibrarySnapshot::deriveCounts()
{
    std::fill(std::begin(m_perCollection), std::end(m_perCollection), 0);
    m_inboxCount = 0;
    m_sensitiveCount = 0;
    for (qsizetype i = 0; i < m_shots.size(); ++i)
        count(m_shots.at(i), m_classified.at(i).mask, 1);
    publishCounts();
}

void LibrarySnapshot::count(const Shot &shot, quint8 mask, int sign)
{
    for (int bit = 0; bit < 8; ++bit)
        m_perCollection[bit] += sign * ((mask >> bit) & 1);
    m_inboxCount += shot.filed ? 0 : sign;
    m_sensitiveCount += shot.sensitive.isEmpty() ? 0 : sign;
}

bool LibrarySnapshot::countTags(const Shot &shot, int sign)
{
    bool keysChange = false;
    for (const QString &tag : shot.tags) {
        int &uses = m_tagUses[tag];
        keysChange = keysChange || uses == 0;
        uses += sign;
        if (uses == 0) {
            m_tagUses.remove(tag);
            keysChange = true;
        }
    }
    return keysChange;
}

void LibrarySnapshot::publishTags()
{
    // Tags without project assignments, as the catalogue lists them.
    QSet<QString> distinct;
    distinct.reserve(m_tagUses.size());
    for (auto it = m_tagUses.cbegin(); it != m_tagUses.cend(); ++it) {
        if (!it.key().startsWith(projectTagPrefix))
            distinct.insert(it.key());
    }
    m_tags = Database::sortedTags(distinct);
}

void LibrarySnapshot::publishCounts()
{
    // Smart collections that hold at least one shot; protected shots count.
    SmartCounts smartCounts;
    for (SmartCollection collection : SmartCollection::allCases()) {
        const int count = m_perCollection[static_cast<int>(collection)];
        if (count > 0)
            smartCounts.insert(collection, count);
    }
    m_smartCounts = std::move(smartCounts);
}

void LibrarySnapshot::classifyOne(qsizetype position)
{
    const Shot &shot = std::as_const(m_shots).at(position);
    Classified &entry = m_classified[position];
    const bool groupStays = entry.groupHolds(shot);
    if (!groupStays || !entry.maskHolds(shot, entry.group)) {
        const auto [group, mask] = classify(shot, groupStays ? &entry.group : nullptr);
        entry.remember(shot, group, mask);
    } else {
        entry.remember(shot, entry.group, entry.mask);
    }
    m_groupAt[position] = m_protection.covers(shot) ? protectedPlaceholder() : entry.group;
}

bool LibrarySnapshot::replace(const QList<Shot> &rows)
{
    QList<qsizetype> positions;
    for (const Shot &row : rows) {
        const qsizetype at = positionOf(row.id);
        if (at < 0 || m_shots.at(at).date != row.date)
            return false;
        positions.append(at);
    }

    // Whether a shot is in the kept visible list, before and after.
    auto shown = [this](const Shot &shot, qsizetype at) {
        const View &view = m_kept->view;
        if (view.matched && !view.matched->contains(shot.id))
            return false;
        return matches(view.filter, filterContext(view.filter, m_kept->computedAt), shot, at);
    };
    QList<bool> shownBefore;
    qint64 referenceBefore = 0;
    if (m_kept) {
        for (qsizetype k = 0; k < rows.size(); ++k)
            shownBefore.append(shown(m_shots.at(positions[k]), positions[k]));
        referenceBefore = filterContext(m_kept->view.filter, m_kept->computedAt).referenceHash;
        // The kept lists hold the shots list too: they let go of it while it
        // changes, so that it is changed in place, and are made again after.
        m_kept->visibleList = ShotList();
        m_kept->orderList = ShotList();
        m_kept->sectionLists.clear();
    }
    // Copying a small list costs less than a worker's round trip.
    constexpr qsizetype copiedInPlace = 5000;
    if (m_shots.size() > copiedInPlace && !m_shots.isDetached()) {
        if (m_kept)
            materialise();
        return false;
    }

    bool tagsChange = false, groupsChange = false, nameChange = false;
    // What the kept visible shots' total gains, while none joins or leaves them.
    qint64 bytesChange = 0;
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const qsizetype at = positions[k];
        const Shot &old = m_shots.at(at);
        if (old.tags != rows[k].tags) {
            const bool left = countTags(old, -1);
            const bool joined = countTags(rows[k], 1);
            tagsChange = tagsChange || left || joined;
        }
        nameChange = nameChange || old.name != rows[k].name;
        if (m_kept && shownBefore[k])
            bytesChange += rows[k].bytes - old.bytes;
        const ContentGroup groupBefore = m_groupAt.at(at);
        count(old, m_classified.at(at).mask, -1);
        m_shots[at] = rows[k];
        // A library not grouped yet has no shot in a group: the build that
        // groups it classifies this one with the others.
        if (m_grouped)
            classifyOne(at);
        count(m_shots.at(at), m_classified.at(at).mask, 1);
        groupsChange = groupsChange || !(m_groupAt.at(at) == groupBefore);
    }
    if (tagsChange)
        publishTags();
    if (groupsChange)
        deriveFromGroups();
    publishCounts();

    // The kept lists stay when no changed shot joins or leaves them or moves
    // in the gallery order.
    if (m_kept) {
        const View &view = m_kept->view;
        bool stay = filterContext(view.filter, m_kept->computedAt).referenceHash == referenceBefore;
        if (groupsChange && (view.filter.kind == Filter::Kind::content || view.filter.kind == Filter::Kind::stack))
            stay = false;
        if (nameChange && view.sort == GallerySort::name)
            stay = false;
        for (qsizetype k = 0; k < rows.size() && stay; ++k)
            stay = shown(m_shots.at(positions[k]), positions[k]) == shownBefore[k];
        if (stay) {
            m_kept->visibleBytes += bytesChange;
            materialise();
        } else
            m_kept.reset();
    }
    return true;
}

void LibrarySnapshot::protect(const Protection &protection)
{
    // The application groups the changed shots leave or join; only an
    // application's key names a group or a stack.
    QSet<QString> touched;
    bool changed = false;
    const ContentGroup placeholder = protectedPlaceholder();
    for (qsizetype i = 0; i < m_shots.size(); ++i) {
        const Shot &shot = m_shots.at(i);
        if (shot.sensitive.isEmpty() || protection.covers(shot) == m_protection.covers(shot))
            continue;
        for (const ContentGroup *group : {&std::as_const(m_groupAt).at(i), &m_classified.at(i).group}) {
            if (group->kind == ContentGroup::Kind::app)
                touched.insert(group->key);
        }
        m_groupAt[i] = protection.covers(shot) ? placeholder : m_classified.at(i).group;
        changed = true;
    }
    m_protection = protection;
    if (!changed)
        return;
    // A whole derivation walks every shot with hashing and rebuilds every
    // stack's id set, longer than a frame in a large library; the re-lock on
    // every loss of focus usually changes one shot.
    constexpr qsizetype rederivedApart = 8;
    if (touched.size() <= rederivedApart)
        rederiveGroups(touched);
    else
        deriveFromGroups();
    if (m_kept && (m_kept->view.filter.kind == Filter::Kind::content || m_kept->view.filter.kind == Filter::Kind::stack))
        m_kept.reset();
}

void LibrarySnapshot::rederiveGroups(const QSet<QString> &keys)
{
    // Entries of other groups keep their place: they are sorted as
    // deriveFromGroups() sorts them, the tie broken by the place of the
    // group's first shot (the order its stable sorts keep).
    std::optional<QHash<QString, qsizetype>> firstAt;
    auto firstOf = [&](const QString &key) {
        if (!firstAt) {
            firstAt.emplace();
            const ContentGroup *last = nullptr;
            for (qsizetype i = 0; i < m_groupAt.size(); ++i) {
                const ContentGroup &group = m_groupAt.at(i);
                if (last && sameText(group.key, last->key))
                    continue;
                last = &group;
                if (!firstAt->contains(group.key))
                    firstAt->insert(group.key, i);
            }
        }
        return firstAt->value(key, -1);
    };
    const QCollator collator = finderCollator();
    auto groupBefore = [&](const ContentGroupCount &a, const ContentGroupCount &b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (const int order = collator.compare(a.group.title, b.group.title))
            return order < 0;
        return firstOf(a.group.key) < firstOf(b.group.key);
    };
    auto stackBefore = [&](const ShotStack &a, const ShotStack &b) {
        if (a.newest != b.newest)
            return a.newest > b.newest;
        return firstOf(a.id.mid(stackPrefix.size())) < firstOf(b.id.mid(stackPrefix.size()));
    };

    for (const QString &key : keys) {
        const QString stackID = stackPrefix + key;
        m_contentGroups.removeIf([&](const ContentGroupCount &entry) { return entry.group.key == key; });
        m_shotStacks.removeIf([&](const ShotStack &stack) { return stack.id == stackID; });
        m_stackIDs.remove(stackID);

        // The same tally as deriveFromGroups(), for the one group.
        GroupTally tally;
        for (qsizetype i = 0; i < m_groupAt.size(); ++i) {
            const ContentGroup &group = m_groupAt.at(i);
            if (!sameText(group.key, key))
                continue;
            if (!tally.first)
                tally.first = &group;
            tally.add(group, m_shots.at(i), m_protection);
        }
        if (!tally.first || tally.first->kind != ContentGroup::Kind::app)
            continue;
        const ContentGroupCount entry{*tally.first, tally.count};
        m_contentGroups.insert(
            std::upper_bound(m_contentGroups.begin(), m_contentGroups.end(), entry, groupBefore), entry);
        if (const std::optional<ShotStack> stack = tally.stack()) {
            m_shotStacks.insert(std::upper_bound(m_shotStacks.begin(), m_shotStacks.end(), *stack, stackBefore),
                                *stack);
            m_stackIDs.insert(stackID);
        }
    }
}

void LibrarySnapshot::materialise() const
{
    Kept &kept = *m_kept;
    kept.visibleList = kept.visible ? ShotList(m_shots, kept.visible) : ShotList(m_shots);
    kept.sectionLists.clear();
    kept.orderList = ShotList();
    if (!kept.sectionsKnown)
        return;
    kept.orderList = ShotList(m_shots, kept.order);
    kept.sectionLists.reserve(kept.bounds.size());
    for (const Kept::Bounds &bounds : std::as_const(kept.bounds))
        kept.sectionLists.append(ShotSection{bounds.title, kept.orderList.mid(bounds.first, bounds.count)});
}

const ShotList *LibrarySnapshot::keptVisible(const View &view, TimeStamp now) const
{
    if (m_kept && m_kept->view == view && now < m_kept->validUntil && now >= m_kept->computedAt)
        return &m_kept->visibleList;
    return nullptr;
}

qint64 LibrarySnapshot::visibleBytes(const View &view, TimeStamp now) const
{
    visible(view, now);
    return m_kept->visibleBytes;
}

const ShotList &LibrarySnapshot::visible(const View &view, TimeStamp now) const
{
    if (const ShotList *kept = keptVisible(view, now))
        return *kept;

    const FilterContext context = filterContext(view.filter, now);
    TimeStamp validUntil = never;
    if (view.filter.kind == Filter::Kind::today)
        validUntil = context.todayEnd;
    const QList<Shot> &shots = m_shots;
    auto positions = std::make_shared<ShotList::Positions>();
    positions->reserve(view.matched ? std::min(shots.size(), qsizetype(view.matched->size())) : shots.size());
    const IdSet *matched = view.matched.get();
    qint64 bytes = 0;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        if (matched && !matched->contains(m_ids[size_t(i)]))
            continue;
        const Shot &shot = shots[i];
        if (!matches(view.filter, context, shot, i))
            continue;
        // A shot leaves the last seven days once it is a week old.
        if (view.filter.kind == Filter::Kind::week)
            validUntil = std::min(validUntil, shot.date + weekSeconds);
        positions->push_back(i);
        bytes += shot.bytes;
    }
    m_kept.emplace();
    m_kept->view = view;
    m_kept->computedAt = now;
    m_kept->validUntil = validUntil;
    m_kept->visibleBytes = bytes;
    if (qsizetype(positions->size()) != shots.size())
        m_kept->visible = std::move(positions);
    materialise();
    return m_kept->visibleList;
}

void LibrarySnapshot::sortForGallery(GallerySort sort, ShotList::Positions::iterator first,
                                     ShotList::Positions::iterator last) const
{
    const Shot *shots = m_shots.constData();
    if (sort == GallerySort::newest || sort == GallerySort::oldest) {
        const bool newest = sort == GallerySort::newest;
        auto before = [newest, shots](qsizetype a, qsizetype b) {
            return newest ? shots[a].date > shots[b].date : shots[a].date < shots[b].date;
        };
        if (!std::is_sorted(first, last, before))
            std::stable_sort(first, last, before);
        return;
    }

    // By name as a file manager orders them, newer first among equal names.
    const QCollator collator = finderCollator();
    QHash<qsizetype, QCollatorSortKey> keys;
    keys.reserve(last - first);
    for (auto it = first; it != last; ++it)
        keys.insert(*it, collator.sortKey(shots[*it].name));
    std::stable_sort(first, last, [&](qsizetype a, qsizetype b) {
        const int byName = keys.find(a)->compare(*keys.find(b));
        if (byName != 0)
            return byName < 0;
        return shots[a].date > shots[b].date;
    });
}

std::pair<TimeStamp, TimeStamp> LibrarySnapshot::localDayOf(TimeStamp date) const
{
    // Each day is worked out once per library: local time asks the time zone
    // (and the system reads its file again) on every conversion, and a
    // search groups the same days anew on every keystroke.
    const auto after = std::upper_bound(m_localDays.begin(), m_localDays.end(), date,
                                        [](TimeStamp value, const LocalDay &day) { return value < day.start; });
    if (after != m_localDays.begin() && date < std::prev(after)->end)
        return {std::prev(after)->start, std::prev(after)->end};
    const QDate day = dateTimeOf(date).toLocalTime().date();
    const LocalDay found{timeStampOf(day.startOfDay()), timeStampOf(day.addDays(1).startOfDay())};
    // A date the conversion places outside its own day (not a number) is not kept.
    if (date >= found.start && date < found.end) {
        const auto at = std::upper_bound(m_localDays.begin(), m_localDays.end(), found.start,
                                         [](TimeStamp value, const LocalDay &d) { return value < d.start; });
        m_localDays.insert(at, found);
    }
    return {found.start, found.end};
}

QString LibrarySnapshot::dayTitle(TimeStamp dayStart, TimeStamp now) const
{
    // A title changes only with the day it is seen from ("Today", "Yesterday",
    // the year shown or not), and making one asks the time zone twice and
    // formats a date: a search at 100,000 shots titles hundreds of days on
    // every keystroke.
    const TimeStamp today = localDayOf(now).first;
    if (today != m_dayTitlesSeenFrom) {
        m_dayTitles.clear();
        m_dayTitlesSeenFrom = today;
    }
    auto found = m_dayTitles.constFind(dayStart);
    if (found == m_dayTitles.constEnd())
        found = m_dayTitles.insert(dayStart, relativeDay(dayStart, dateTimeOf(now)));
    return *found;
}

bool LibrarySnapshot::daysInOrder(const ShotList::Positions &order, TimeStamp now, QList<Kept::Bounds> &bounds) const
{
    // The catalogue lists the newest first: the days of the newest-first
    // gallery are then stretches of the list as it is, found in one pass
    // (a search at 100,000 shots works them out on every keystroke).
    TimeStamp spanStart = 1, spanEnd = 0, previous = std::numeric_limits<TimeStamp>::infinity();
    for (qsizetype i = 0; i < qsizetype(order.size()); ++i) {
        const TimeStamp date = m_dates[size_t(order[i])];
        if (date > previous) {
            bounds.clear();
            return false;
        }
        previous = date;
        if (date >= spanStart && date < spanEnd) {
            ++bounds.last().count;
            continue;
        }
        std::tie(spanStart, spanEnd) = localDayOf(date);
        bounds.append(Kept::Bounds{dayTitle(spanStart, now), i, 1});
    }
    return true;
}

void LibrarySnapshot::workOutSections(const View &view, TimeStamp now) const
{
    const ShotList &shown = visible(view, now);
    Kept &kept = *m_kept;
    if (kept.sectionsKnown && now < kept.sectionsValidUntil && now >= kept.computedAt)
        return;

    // The sections are stretches of one list in reading order, which is
    // therefore kept too.
    auto order = std::make_shared<ShotList::Positions>();
    order->reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        order->push_back(shown.libraryPosition(i));

    QList<Kept::Bounds> bounds;
    TimeStamp validUntil = never;
    if (!view.groupByDay) {
        sortForGallery(view.sort, order->begin(), order->end());
        bounds.append(Kept::Bounds{QString(QLatin1String("")), 0, qsizetype(order->size())});
    } else {
        // Day titles say "Today" and "Yesterday": they hold until midnight.
        validUntil = localDayOf(now).second;
        if (view.sort != GallerySort::newest || !daysInOrder(*order, now, bounds))
            sortIntoDays(view.sort, now, *order, bounds);
    }
    kept.order = std::move(order);
    kept.bounds = std::move(bounds);
    kept.sectionsValidUntil = validUntil;
    kept.sectionsKnown = true;
    materialise();
}

void LibrarySnapshot::sortIntoDays(GallerySort sort, TimeStamp now, ShotList::Positions &order,
                                   QList<Kept::Bounds> &bounds) const
{
    struct Day {
        TimeStamp start = 0;
        ShotList::Positions positions;
    };
    std::vector<Day> days;
    QHash<TimeStamp, qsizetype> dayOfStart;
    // Catalogue order is by date, so most shots fall into the day just seen.
    TimeStamp spanStart = 1, spanEnd = 0;
    qsizetype spanDay = -1;
    for (const qsizetype position : std::as_const(order)) {
        const TimeStamp date = m_dates[size_t(position)];
        if (!(date >= spanStart && date < spanEnd)) {
            std::tie(spanStart, spanEnd) = localDayOf(date);
            auto found = dayOfStart.constFind(spanStart);
            if (found == dayOfStart.constEnd()) {
                found = dayOfStart.insert(spanStart, qsizetype(days.size()));
                days.push_back(Day{spanStart, {}});
            }
            spanDay = *found;
        }
        days[spanDay].positions.push_back(position);
    }
    const bool oldestFirst = sort == GallerySort::oldest;
    std::sort(days.begin(), days.end(), [oldestFirst](const Day &a, const Day &b) {
        return oldestFirst ? a.start < b.start : a.start > b.start;
    });
    order.clear();
    for (Day &day : days) {
        const qsizetype first = qsizetype(order.size());
        order.insert(order.end(), day.positions.begin(), day.positions.end());
        sortForGallery(sort, order.begin() + first, order.end());
        bounds.append(Kept::Bounds{dayTitle(day.start, now), first, qsizetype(day.positions.size())});
    }
}

const QList<ShotSection> &LibrarySnapshot::sections(const View &view, TimeStamp now) const
{
    workOutSections(view, now);
    return m_kept->sectionLists;
}

const ShotList &LibrarySnapshot::ordered(const View &view, TimeStamp now) const
{
    workOutSections(view, now);
    return m_kept->orderList;
}

const ContentGroup *LibrarySnapshot::groupOf(qint64 id) const
{
    const qsizetype at = positionOf(id);
    return at < 0 ? nullptr : &m_groupAt.at(at);
}

bool LibrarySnapshot::inStack(const Shot &shot, const QString &stackID) const
{
    if (!m_stackIDs.contains(stackID) || m_protection.covers(shot))
        return false;
    const ContentGroup *group = groupOf(shot.id);
    return group && group->kind == ContentGroup::Kind::app && stackID.startsWith(stackPrefix)
        && QStringView(stackID).mid(stackPrefix.size()) == group->key;
}

qsizetype LibrarySnapshot::positionOf(qint64 id) const
{
    return m_positionByID.value(id, -1);
}

QList<Shot> LibrarySnapshot::rewrittenIn(const QList<Shot> &rows) const
{
    QList<Shot> found;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Shot &now = rows.at(i);
        // A reload reads most shots in the places they had.
        const qsizetype at = i < m_shots.size() && m_shots.at(i).id == now.id ? i : positionOf(now.id);
        if (at < 0)
            continue;
        const Shot &before = m_shots.at(at);
        // A time taken where there was none is no new picture.
        if (before.path == now.path
            && (before.bytes != now.bytes || before.width != now.width || before.height != now.height
                || (before.modifiedNs != 0 && before.modifiedNs != now.modifiedNs)))
            found.append(now);
    }
    return found;
}

LibrarySnapshot::FilterContext LibrarySnapshot::filterContext(const Filter &filter, TimeStamp now) const
{
    FilterContext context;
    context.now = now;
    std::tie(context.todayStart, context.todayEnd) = localDayOf(now);
    if (filter.kind == Filter::Kind::similar) {
        const qsizetype at = positionOf(filter.reference);
        if (at >= 0)
            context.referenceHash = m_shots.at(at).phash;
    }
    return context;
}

bool LibrarySnapshot::matches(const Filter &filter, const FilterContext &context, const Shot &shot,
                              qsizetype position) const
{
    switch (filter.kind) {
    case Filter::Kind::inbox:
        return !shot.filed;
    case Filter::Kind::all:
        return true;
    case Filter::Kind::today:
        return shot.date >= context.todayStart && shot.date < context.todayEnd;
    case Filter::Kind::week:
        return shot.date > context.now - weekSeconds;
    case Filter::Kind::favorites:
        return shot.favorite;
    case Filter::Kind::sensitive:
        return !shot.sensitive.isEmpty();
    case Filter::Kind::tag:
        return shot.tags.contains(filter.value);
    case Filter::Kind::content: {
        const ContentGroup *group = groupOf(shot.id);
        return group && group->key == filter.value;
    }
    case Filter::Kind::saved:
        return true;
    case Filter::Kind::similar:
        if (context.referenceHash != 0 && shot.phash != 0)
            return std::popcount(quint64(context.referenceHash) ^ quint64(shot.phash)) < similarBitsBelow;
        return shot.id == filter.reference;
    case Filter::Kind::smart: {
        const quint8 mask = position >= 0 ? m_classified.at(position).mask : smartMaskOf(shot);
        return mask & bitOf(filter.collection);
    }
    case Filter::Kind::stack:
        return inStack(shot, filter.value);
    case Filter::Kind::project:
        return shot.tags.contains(projectTagPrefix + filter.value);
    }
    return false;
}
