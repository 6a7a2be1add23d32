// The library as a reload leaves it: every shot and what is derived from the
// whole of it (tags, application groups, collection counts, stacks), built in
// one piece on any thread and published by the store in one step (a window's
// first read leaves the groups and collections to a second build). It also
// keeps the lists the gallery reads per frame (visible shots, gallery order,
// day sections) until something they read changes.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/content_group.h"
#include "core/id_set.h"
#include "core/settings.h"
#include "core/shot.h"
#include "core/shot_stack.h"
#include "core/smart_collection.h"
#include "store/filter.h"
#include "store/shot_list.h"

struct ContentGroupCount {
    ContentGroup group;
    int count = 0;

    bool operator==(const ContentGroupCount &) const = default;
};

// One day (or the whole gallery) of the gallery with its heading.
struct ShotSection {
    QString title;
    ShotList shots;

    bool operator==(const ShotSection &) const = default;
};

class LibrarySnapshot {
public:
    using SmartCounts = QMap<SmartCollection, int>;

    // Which shots are protected: those with sensitive text while the
    // protection is on, except the ones the owner unlocked.
    struct Protection {
        bool protectSensitive = false;
        QSet<qint64> unlocked;

        bool covers(const Shot &shot) const;
        bool operator==(const Protection &) const = default;
    };

    // What decides the gallery's lists besides the shots and the time.
    struct View {
        Filter filter;
        // The shots matching the search; null when there is no search.
        std::shared_ptr<const IdSet> matched;
        GallerySort sort = GallerySort::newest;
        bool groupByDay = true;

        bool operator==(const View &other) const;
    };

    // What one pass of filter tests over the shots shares.
    struct FilterContext {
        TimeStamp now = 0;
        TimeStamp todayStart = 0;
        TimeStamp todayEnd = 0;
        // The reference shot of `similar`: its hash, 0 when unknown or gone.
        qint64 referenceHash = 0;
    };

    // The empty library.
    LibrarySnapshot() = default;

    // Whether the content groups and collections are worked out, or left for
    // later: testing every shot's text takes seconds in a large library,
    // and the shots and the counts that do not read it can be shown before.
    enum class Grouping { now, later };

    // Everything a reload derives from `shots` (newest first). A shot's group
    // and collection matches are taken from `previous` while what they are
    // worked out from did not change; the rest is worked out on all cores.
    // With Grouping::later no shot is in a group or collection: a build of
    // the same shots with Grouping::now completes it.
    // Safe on any thread: `previous` is only read.
    static std::shared_ptr<LibrarySnapshot> build(QList<Shot> shots, const LibrarySnapshot *previous,
                                                  const Protection &protection, Grouping grouping = Grouping::now);
    // False for a library built with Grouping::later (and its copies).
    bool grouped() const { return m_grouped; }

    // The same library with `rows` (shots of it, read again after this
    // process changed them) in place of the records of the same ids, and
    // everything derived from them brought up to date, the lists kept where
    // the rows neither join nor leave them nor move in them. False, with
    // nothing changed, when a row is not in the library or changed its date
    // (its place in the list): a reload is needed; also when another holder
    // shares the list of shots (a view keeps the one it shows), since
    // changing it here would copy it whole: a worker builds it anew then.
    bool replace(const QList<Shot> &rows);
    // The same library under another protection: the groups of the shots
    // whose protection changes, and what is derived from the groups.
    void protect(const Protection &protection);

    // The published parts.
    const QList<Shot> &shots() const { return m_shots; }
    const QStringList &tags() const { return m_tags; }
    const QList<ContentGroupCount> &contentGroups() const { return m_contentGroups; }
    const SmartCounts &smartCounts() const { return m_smartCounts; }
    const QList<ShotStack> &shotStacks() const { return m_shotStacks; }
    const Protection &protection() const { return m_protection; }

    // The shot's content group (the placeholder while it is protected); null
    // when the shot is not in the library.
    const ContentGroup *groupOf(qint64 id) const;
    // The shot is one of the stack `stackID`.
    bool inStack(const Shot &shot, const QString &stackID) const;
    // Place of the shot in shots(); -1 when it is not there.
    qsizetype positionOf(qint64 id) const;
    // The shots of `rows` whose file, at the path this library has for them,
    // was written again since: another size, other dimensions or another
    // modification time. What was decoded of it shows the older picture.
    QList<Shot> rewrittenIn(const QList<Shot> &rows) const;
    int inboxCount() const { return m_inboxCount; }
    int sensitiveCount() const { return m_sensitiveCount; }

    // Filter membership. `position` is the shot's place in shots() when it is
    // one of them (its collection matches are then known).
    FilterContext filterContext(const Filter &filter, TimeStamp now) const;
    bool matches(const Filter &filter, const FilterContext &context, const Shot &shot, qsizetype position = -1) const;

    // The gallery's lists for `view` at the time `now`, worked out on the
    // first read and kept until the view changes or time changes the answer
    // (today, the last seven days, the day titles). Main thread, or the one
    // thread that owns the snapshot before it is published. The visible list
    // keeps the library's order (its library positions rise).
    const ShotList &visible(const View &view, TimeStamp now) const;
    // The bytes of the visible shots' files, summed with the visible list
    // (on the worker that builds it): the header shows it after every change.
    qint64 visibleBytes(const View &view, TimeStamp now) const;
    // The same when it is kept already; null rather than working it out.
    const ShotList *keptVisible(const View &view, TimeStamp now) const;
    const QList<ShotSection> &sections(const View &view, TimeStamp now) const;
    const ShotList &ordered(const View &view, TimeStamp now) const;

private:
    // A shot's group and collection matches, with what they were worked out
    // from; the texts are shared with the shot, so they cost no memory.
    struct Classified {
        QString shownName, appName, bundleID, ocr;
        // False until the shot is classified (Grouping::later): nothing holds then.
        bool known = false;
        bool trusted = false;
        bool ocrDone = false;
        ContentGroup group;
        quint8 mask = 0;

        bool groupHolds(const Shot &shot) const;
        bool maskHolds(const Shot &shot, const ContentGroup &groupNow) const;
        void remember(const Shot &shot, const ContentGroup &groupNow, quint8 maskNow);
    };

    // Steps after the shots and their classification: groups, counts, stacks.
    void deriveFromGroups();
    // The same for the application groups `keys` alone, the others' entries
    // and stacks kept.
    void rederiveGroups(const QSet<QString> &keys);
    void deriveCounts();
    // Adds (sign 1) or takes away (-1) one shot from the counts.
    void count(const Shot &shot, quint8 mask, int sign);
    void publishCounts();
    // Adds (sign 1) or takes away (-1) the shot's tags from the uses; true
    // when a tag appears or goes, so that the tag list changes.
    bool countTags(const Shot &shot, int sign);
    void publishTags();
    void classifyOne(qsizetype position);
    void sortForGallery(GallerySort sort, ShotList::Positions::iterator first, ShotList::Positions::iterator last) const;
    void workOutSections(const View &view, TimeStamp now) const;

    QList<Shot> m_shots;
    QStringList m_tags;
    QList<ContentGroupCount> m_contentGroups;
    SmartCounts m_smartCounts;
    QList<ShotStack> m_shotStacks;
    Protection m_protection;
    // By position in m_shots.
    QList<Classified> m_classified;
    QList<ContentGroup> m_groupAt; // the placeholder for a protected shot
    // How many shots carry each tag, project assignments included.
    QHash<QString, int> m_tagUses;
    QHash<qint64, qsizetype> m_positionByID;
    // The ids and dates of m_shots, by position, packed: the gallery's lists
    // read them for every shot, and the records are large. A replacement
    // keeps both.
    std::vector<qint64> m_ids;
    std::vector<TimeStamp> m_dates;
    // A shot is in the stack of its group while it is not protected.
    QSet<QString> m_stackIDs;
    int m_perCollection[8] = {};
    bool m_grouped = true;
    int m_inboxCount = 0;
    int m_sensitiveCount = 0;

    // The kept lists, by library position, and the view they are for.
    struct Kept {
        View view;
        // The time the lists were worked out for, and until when they hold.
        TimeStamp computedAt = 0;
        TimeStamp validUntil = 0;
        // Null: every shot.
        std::shared_ptr<const ShotList::Positions> visible;
        ShotList visibleList;
        qint64 visibleBytes = 0;
        TimeStamp sectionsValidUntil = 0;
        bool sectionsKnown = false;
        std::shared_ptr<const ShotList::Positions> order;
        struct Bounds {
            QString title;
            qsizetype first = 0;
            qsizetype count = 0;
        };
        QList<Bounds> bounds;
        ShotList orderList;
        QList<ShotSection> sectionLists;
    };
    mutable std::optional<Kept> m_kept;
    // The day sections of `order` when it is newest first, as it comes from
    // the catalogue; false when it is not.
    bool daysInOrder(const ShotList::Positions &order, TimeStamp now, QList<Kept::Bounds> &bounds) const;
    // Groups `order` into days, in the gallery's order, each sorted by `sort`.
    void sortIntoDays(GallerySort sort, TimeStamp now, ShotList::Positions &order, QList<Kept::Bounds> &bounds) const;
    // The local day (start, end) that holds `date`, kept once worked out.
    std::pair<TimeStamp, TimeStamp> localDayOf(TimeStamp date) const;
    struct LocalDay {
        TimeStamp start = 0;
        TimeStamp end = 0;
    };
    // Sorted by start; days do not overlap.
    mutable std::vector<LocalDay> m_localDays;
    // The title of the local day starting at `dayStart`, seen from `now`.
    QString dayTitle(TimeStamp dayStart, TimeStamp now) const;
    // Titles by the start of their day, made on the day starting at m_dayTitlesSeenFrom.
    mutable QHash<TimeStamp, QString> m_dayTitles;
    mutable TimeStamp m_dayTitlesSeenFrom = 0;
    // Makes the lists of m_kept again over m_shots.
    void materialise() const;
};
