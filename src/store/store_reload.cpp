// Reload: the catalogue into the published state, with the per-shot content
// groups and smart-collection matches kept between reloads for shots whose
// text and attribution did not change.
#include "store/store.h"

#include <QCollator>

#include <algorithm>

#include "core/database.h"
#include "core/settings.h"
#include "store/finder_order.h"

namespace {

const QString projectTagPrefix = QStringLiteral("project:");

ContentGroup protectedPlaceholder()
{
    return ContentGroup{QStringLiteral("unknown"), QStringLiteral("Screenshot"), ContentGroup::Kind::unknown, QString()};
}

auto digestOf(const QString &text)
{
    struct Digest {
        size_t hash;
        qsizetype size;
    };
    return Digest{qHash(text, size_t(0x9e3779b97f4a7c15ull)), text.size()};
}

quint8 bitOf(SmartCollection collection)
{
    return quint8(1u << static_cast<int>(collection));
}

} // namespace

const ContentGroup &Store::cachedGroup(const Shot &shot) const
{
    const auto digest = digestOf(shot.ocr);
    const TextDigest ocr{digest.hash, digest.size};
    auto it = m_groupCache.find(shot.id);
    if (it != m_groupCache.end()) {
        GroupCacheEntry &entry = it.value();
        if (entry.trusted == shot.appAttributionTrusted && entry.shownName == shot.shownName
            && entry.appName == shot.appName && entry.bundleID == shot.bundleID && entry.ocr == ocr) {
            // Share the new texts so the old copies are released.
            entry.shownName = shot.shownName;
            entry.appName = shot.appName;
            entry.bundleID = shot.bundleID;
            return entry.group;
        }
    } else {
        it = m_groupCache.insert(shot.id, GroupCacheEntry());
    }
    GroupCacheEntry &entry = it.value();
    entry.shownName = shot.shownName;
    entry.ocr = ocr;
    entry.appName = shot.appName;
    entry.bundleID = shot.bundleID;
    entry.trusted = shot.appAttributionTrusted;
    entry.group = ContentGroup::forShot(shot);
    return entry.group;
}

quint8 Store::cachedSmartMask(const Shot &shot) const
{
    // The collections read the text and, through the group, the attribution.
    const ContentGroup &group = cachedGroup(shot);
    const TextDigest ocr = m_groupCache.constFind(shot.id)->ocr;
    auto it = m_smartCache.find(shot.id);
    if (it != m_smartCache.end()) {
        SmartCacheEntry &entry = it.value();
        if (entry.ocrDone == shot.ocrDone && entry.group == group && entry.ocr == ocr)
            return entry.mask;
    } else {
        it = m_smartCache.insert(shot.id, SmartCacheEntry());
    }
    SmartCacheEntry &entry = it.value();
    entry.ocr = ocr;
    entry.ocrDone = shot.ocrDone;
    entry.group = group;
    entry.mask = 0;
    for (SmartCollection collection : SmartCollection::allCases()) {
        if (collection.matches(shot))
            entry.mask |= bitOf(collection);
    }
    return entry.mask;
}

void Store::reload()
{
    m_reloadedAt = catalogueMark();
    // 1. Every shot, newest first. The old list goes first so that a library
    // never sits in memory twice; nothing runs before the new one is published.
    invalidateVisible();
    m_shots = QList<Shot>();
    setShots(m_db->allShots());

    // 2. Tags without project assignments.
    QStringList tags = m_db->allTags();
    tags.removeIf([](const QString &tag) { return tag.startsWith(projectTagPrefix); });
    setTags(std::move(tags));

    // Drop cached results of shots that left the catalogue.
    QSet<qint64> present;
    present.reserve(m_shots.size());
    for (const Shot &shot : std::as_const(m_shots))
        present.insert(shot.id);
    m_groupCache.removeIf([&](const auto &it) { return !present.contains(it.key()); });
    m_smartCache.removeIf([&](const auto &it) { return !present.contains(it.key()); });

    // 3. The group of every shot; a protected shot shows as unrecognised.
    const ContentGroup placeholder = protectedPlaceholder();
    QHash<qint64, ContentGroup> contentByID;
    contentByID.reserve(m_shots.size());
    for (const Shot &shot : std::as_const(m_shots))
        contentByID.insert(shot.id, isProtected(shot) ? placeholder : cachedGroup(shot));
    m_contentByID = std::move(contentByID);
    invalidateVisible();

    // 4. Application groups with their counts.
    struct KeyCount {
        ContentGroup group;
        int count = 0;
    };
    QHash<QString, int> slotOfKey;
    QList<KeyCount> perKey;
    for (const Shot &shot : std::as_const(m_shots)) {
        const auto found = m_contentByID.constFind(shot.id);
        const QString key = found == m_contentByID.constEnd() ? QStringLiteral("unknown") : found->key;
        auto slot = slotOfKey.constFind(key);
        if (slot == slotOfKey.constEnd()) {
            slot = slotOfKey.insert(key, int(perKey.size()));
            perKey.append({found == m_contentByID.constEnd() ? placeholder : *found, 0});
        }
        ++perKey[*slot].count;
    }
    QList<ContentGroupCount> groups;
    for (const KeyCount &entry : std::as_const(perKey)) {
        if (entry.group.kind == ContentGroup::Kind::app)
            groups.append({entry.group, entry.count});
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
    for (const Shot &shot : std::as_const(m_shots)) {
        const quint8 mask = cachedSmartMask(shot);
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
    rebuildStacks();

    // 7. Selected shots that are gone drop out.
    QSet<qint64> selection;
    for (qint64 id : std::as_const(m_selection)) {
        if (present.contains(id))
            selection.insert(id);
    }
    setSelection(std::move(selection));
}
