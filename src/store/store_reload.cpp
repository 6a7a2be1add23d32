// Reload: the catalogue into the published state, with the per-shot content
// groups and smart-collection matches kept between reloads for shots whose
// text and attribution did not change. The shots that need them worked out
// afresh (every shot, the first time) are classified on all cores.
#include "store/store.h"

#include <QCollator>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "store/finder_order.h"

namespace {

const QString projectTagPrefix = QStringLiteral("project:");

ContentGroup protectedPlaceholder()
{
    return ContentGroup{QStringLiteral("unknown"), QStringLiteral("Screenshot"), ContentGroup::Kind::unknown, QString()};
}

quint8 bitOf(SmartCollection collection)
{
    return quint8(1u << static_cast<int>(collection));
}

quint8 smartMaskOf(const Shot &shot)
{
    quint8 mask = 0;
    for (SmartCollection collection : SmartCollection::allCases()) {
        if (collection.matches(shot))
            mask |= bitOf(collection);
    }
    return mask;
}

// A reload shares the texts that did not change with the list it replaces,
// so equal texts are nearly always one and the same storage.
bool sameText(const QString &a, const QString &b)
{
    return a.isSharedWith(b) || a == b;
}

} // namespace

bool Store::ClassCacheEntry::groupHolds(const Shot &shot) const
{
    return trusted == shot.appAttributionTrusted && sameText(shownName, shot.shownName)
        && sameText(appName, shot.appName) && sameText(bundleID, shot.bundleID) && sameText(ocr, shot.ocr);
}

bool Store::ClassCacheEntry::maskHolds(const Shot &shot, const ContentGroup &groupNow) const
{
    // The collections read the text and, through the group, the attribution.
    return maskKnown && ocrDone == shot.ocrDone && sameText(ocr, shot.ocr) && group == groupNow;
}

void Store::ClassCacheEntry::remember(const Shot &shot, const ContentGroup &groupNow, quint8 maskNow)
{
    shownName = shot.shownName;
    appName = shot.appName;
    bundleID = shot.bundleID;
    ocr = shot.ocr;
    trusted = shot.appAttributionTrusted;
    ocrDone = shot.ocrDone;
    group = groupNow;
    mask = maskNow;
    maskKnown = true;
}

const ContentGroup &Store::cachedGroup(const Shot &shot) const
{
    auto it = m_classCache.find(shot.id);
    if (it != m_classCache.end() && it->groupHolds(shot))
        return it->group;
    const ContentGroup group = ContentGroup::forShot(shot);
    if (it == m_classCache.end())
        it = m_classCache.insert(shot.id, ClassCacheEntry());
    const bool maskStays = it->maskHolds(shot, group);
    it->remember(shot, group, it->mask);
    it->maskKnown = maskStays;
    return it->group;
}

quint8 Store::cachedSmartMask(const Shot &shot) const
{
    const ContentGroup &group = cachedGroup(shot);
    ClassCacheEntry &entry = *m_classCache.find(shot.id);
    if (!entry.maskHolds(shot, group)) {
        entry.mask = smartMaskOf(shot);
        entry.maskKnown = true;
    }
    return entry.mask;
}

std::vector<ContentGroup> Store::classifyShots()
{
    // The workers read the list through a const view: a non-const access
    // would copy a list shared with an observer from several threads at once.
    const QList<Shot> &shots = m_shots;
    const qsizetype count = shots.size();

    // What the cache cannot answer is worked out on every core: the analysers
    // only read the shot, the cache is only read until all of them are done.
    struct Classified {
        const ClassCacheEntry *cached = nullptr;
        bool groupFresh = false;
        bool maskFresh = false;
        ContentGroup group;
        quint8 mask = 0;
    };
    std::vector<Classified> results(count);
    constexpr qsizetype chunk = 256;
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += chunk)
        starts.push_back(start);
    const auto &cache = std::as_const(m_classCache);
    QtConcurrent::blockingMap(starts, [&](qsizetype start) {
        for (qsizetype i = start; i < std::min(count, start + chunk); ++i) {
            const Shot &shot = shots[i];
            Classified &result = results[i];
            const auto found = cache.constFind(shot.id);
            result.cached = found == cache.constEnd() ? nullptr : &*found;
            result.groupFresh = !result.cached || !result.cached->groupHolds(shot);
            if (result.groupFresh)
                result.group = ContentGroup::forShot(shot);
            const ContentGroup &group = result.groupFresh ? result.group : result.cached->group;
            result.maskFresh = !result.cached || !result.cached->maskHolds(shot, group);
            result.mask = result.maskFresh ? smartMaskOf(shot) : result.cached->mask;
        }
    });

    // Equal groups share one copy.
    QSet<ContentGroup> pool;
    for (Classified &result : results) {
        if (result.groupFresh)
            result.group = *pool.insert(result.group);
    }

    m_smartMasks.assign(size_t(count), 0);
    for (qsizetype i = 0; i < count; ++i)
        m_smartMasks[i] = results[i].mask;
    m_smartMasksGeneration = m_shotsGeneration;

    // The cache learns the fresh answers; entries of shots that left go.
    for (qsizetype i = 0; i < count; ++i) {
        const Classified &result = results[i];
        if (!result.groupFresh && !result.maskFresh)
            continue;
        const Shot &shot = shots[i];
        ClassCacheEntry &entry = m_classCache[shot.id];
        entry.remember(shot, result.groupFresh ? result.group : entry.group, result.mask);
    }
    if (m_classCache.size() > count) {
        QSet<qint64> present;
        present.reserve(count);
        for (const Shot &shot : shots)
            present.insert(shot.id);
        m_classCache.removeIf([&](const auto &it) { return !present.contains(it.key()); });
    }

    std::vector<ContentGroup> groupAt;
    groupAt.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        groupAt.push_back(results[i].groupFresh ? std::move(results[i].group) : m_classCache.constFind(shots[i].id)->group);
    return groupAt;
}

void Store::reload()
{
    m_reloadedAt = catalogueMark();
    // 1. Every shot, newest first. The texts that did not change keep the
    // storage of the list read last time, so a library never sits in memory twice.
    invalidateVisible();
    setShots(m_db->allShots(m_shots));

    // 2. Tags without project assignments, as the catalogue lists them, read
    // from the rows just read.
    QStringList tags = Database::tagsOf(m_shots);
    tags.removeIf([](const QString &tag) { return tag.startsWith(projectTagPrefix); });
    setTags(std::move(tags));

    // 3. The group of every shot; a protected shot shows as unrecognised.
    std::vector<ContentGroup> groupAt = classifyShots();
    const ContentGroup placeholder = protectedPlaceholder();
    for (qsizetype i = 0; i < m_shots.size(); ++i) {
        if (isProtected(m_shots[i]))
            groupAt[i] = placeholder;
    }
    QHash<qint64, ContentGroup> contentByID;
    contentByID.reserve(m_shots.size());
    for (qsizetype i = 0; i < m_shots.size(); ++i)
        contentByID.insert(m_shots[i].id, groupAt[i]);
    m_contentByID = std::move(contentByID);
    invalidateVisible();

    // 4. Application groups with their counts. Shots with one group share its
    // storage, so most keys are told apart without comparing texts.
    struct KeyCount {
        const ContentGroup *group = nullptr;
        int count = 0;
    };
    QHash<QString, int> slotOfKey;
    QList<KeyCount> perKey;
    const ContentGroup *lastGroup = nullptr;
    int lastSlot = -1;
    for (const ContentGroup &group : groupAt) {
        if (!lastGroup || !sameText(group.key, lastGroup->key)) {
            auto slot = slotOfKey.constFind(group.key);
            if (slot == slotOfKey.constEnd()) {
                slot = slotOfKey.insert(group.key, int(perKey.size()));
                perKey.append({&group, 0});
            }
            lastGroup = &group;
            lastSlot = *slot;
        }
        ++perKey[lastSlot].count;
    }
    QList<ContentGroupCount> groups;
    for (const KeyCount &entry : std::as_const(perKey)) {
        if (entry.group->kind == ContentGroup::Kind::app)
            groups.append({*entry.group, entry.count});
    }
    const QCollator collator = finderCollator();
    std::stable_sort(groups.begin(), groups.end(), [&](const ContentGroupCount &a, const ContentGroupCount &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return collator.compare(a.group.title, b.group.title) < 0;
    });
    setContentGroups(std::move(groups));

    // 5. Smart collections that hold at least one shot; protected shots count.
    int counts[8] = {};
    for (const quint8 mask : m_smartMasks) {
        for (SmartCollection collection : SmartCollection::allCases()) {
            if (mask & bitOf(collection))
                ++counts[static_cast<int>(collection)];
        }
    }
    SmartCounts smartCounts;
    for (SmartCollection collection : SmartCollection::allCases()) {
        if (counts[static_cast<int>(collection)] > 0)
            smartCounts.insert(collection, counts[static_cast<int>(collection)]);
    }
    setSmartCounts(std::move(smartCounts));

    // 6. Stacks.
    rebuildStacks(groupAt);

    // 7. Selected shots that are gone drop out.
    QSet<qint64> selection;
    if (!m_selection.isEmpty()) {
        QSet<qint64> present;
        present.reserve(m_shots.size());
        for (const Shot &shot : std::as_const(m_shots))
            present.insert(shot.id);
        for (qint64 id : std::as_const(m_selection)) {
            if (present.contains(id))
                selection.insert(id);
        }
    }
    setSelection(std::move(selection));
}
