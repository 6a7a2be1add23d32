// The near-duplicate groups of the library, worked out once for each list of
// shots the store publishes however often a sheet asks. Shots joined by
// chains of near hashes are candidates; a shot joins the group of any shot
// among them that it is a copy of, not only the newest one's. Two shots whose
// recognised texts share few of their words are other shots, whatever their
// pictures; any other pair whose texts are both read is a copy only when its
// pictures, compared at the scale of their glyphs, differ nowhere text
// stands (a clock's time aside when their readings found other times).
// While either text is not read yet, only pictures the same to the pixel
// are. A verdict is kept for each pair while neither file nor text changes,
// in memory and, for the shared grouping, on disk between starts. The review
// of near duplicates and the cleanup suggestions both take their groups from
// here. Safe on any thread; a list with new candidates decodes their files,
// each once, on several threads.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/shot.h"

class NearDuplicateVerdicts;

class NearDuplicateGroups {
public:
    using Groups = QList<QList<Shot>>;

    // The process's: the sheets opened one after another share the work, and
    // its verdicts are kept in the user's data folder.
    static std::shared_ptr<NearDuplicateGroups> shared();

    // Whether two shots show the same picture; called on worker threads for
    // pairs whose texts are both read and do not tell them apart (pairs with
    // a text not read yet are compared to the pixel, always by their files).
    using Judge = std::function<bool(const Shot &first, const Shot &member)>;
    // Decodes a file whole, for the comparison at the scale of the glyphs and
    // to the pixel.
    using Decode = std::function<QImage(const QString &path)>;

    struct Options {
        // None: the files' pictures are compared.
        Judge judge;
        // None: the file is read as it is, in 32-bit colour.
        Decode decode;
        // Where verdicts are kept between starts; none: in memory only.
        QString verdictFile;
    };

    // Compares the files' pictures, verdicts in memory only.
    NearDuplicateGroups();
    explicit NearDuplicateGroups(Judge judge);
    explicit NearDuplicateGroups(Options options);
    ~NearDuplicateGroups();

    // Asked between pairs: true stops the work (the groups are then empty).
    using Stop = std::function<bool()>;

    // The groups of `shots`, with the records of `shots`. `unread`, when
    // given, gets the number of shots left out of every group because their
    // text is not read yet while a shot near them in hash differs from them.
    std::shared_ptr<const Groups> of(const QList<Shot> &shots, qsizetype *unread = nullptr, const Stop &stop = {});

    // The file the shared grouping keeps its verdicts in.
    static QString verdictFile();

private:
    // What the grouping reads of each shot, in order.
    struct Key {
        qint64 id;
        qint64 phash;
        TimeStamp date;
        bool operator==(const Key &) const = default;
    };

    // A pair's verdict holds while both shots keep their file, size and text.
    struct Verdict {
        QString firstPath;
        QString memberPath;
        qint64 firstBytes = 0;
        qint64 memberBytes = 0;
        QString firstText;
        QString memberText;
        bool firstRead = false;
        bool memberRead = false;
        bool alike = false;

        bool sameShots(const Verdict &other) const
        {
            return firstPath == other.firstPath && memberPath == other.memberPath && firstBytes == other.firstBytes
                && memberBytes == other.memberBytes && firstText == other.firstText
                && memberText == other.memberText && firstRead == other.firstRead
                && memberRead == other.memberRead;
        }
    };

    // The groups confirmed among `candidates` (chains of near hashes in
    // `shots`); nothing when stopped.
    std::optional<QList<QList<qsizetype>>> confirmed(const QList<Shot> &shots,
                                                     const QList<QList<qsizetype>> &candidates, const Stop &stop);
    // The shots of `candidates` whose text is not read and that no group of
    // `groups` holds.
    static qsizetype leftUnread(const QList<Shot> &shots, const QList<QList<qsizetype>> &candidates,
                                const QList<QList<qsizetype>> &groups);

    Options m_options;
    std::mutex m_mutex;
    QHash<std::pair<qint64, qint64>, Verdict> m_verdicts;
    // The list itself is not held: the store changes a few records of a list
    // in place, and a second owner would make it copy all of them on the
    // main thread.
    std::vector<Key> m_keys;
    QList<QList<qsizetype>> m_positions;
    bool m_known = false;
    // Serialised by m_diskMutex; made for the file named when first needed.
    std::mutex m_diskMutex;
    std::unique_ptr<NearDuplicateVerdicts> m_disk;
    bool m_pruned = false;
    // The shared grouping's file follows the user's data folder.
    bool m_inDataFolder = false;
};
