// The highlighted excerpts of the current search, one per matching shot. They
// are fetched when a cell asks for one (a gallery shows a few dozen cells of a
// result that may hold every shot), and then kept with the search.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "core/id_set.h"

#include <functional>
#include <memory>

class SearchSnippets {
public:
    // What one fetch found: the shots it looked at (at least the ones asked
    // for, perhaps their neighbours too) and their excerpts, shots without one
    // left out.
    struct Fetched {
        QList<qint64> covered;
        QHash<qint64, QString> snippets;
    };
    using Fetch = std::function<Fetched(const QList<qint64> &ids)>;

    // No search: no excerpts.
    SearchSnippets() = default;
    // The excerpts of the shots `matched`, fetched on demand, those of
    // `known` (fetched with the search) already there.
    SearchSnippets(std::shared_ptr<const IdSet> matched, Fetch fetch, Fetched known = {});

    // The excerpt with U+0002/U+0003 around each hit; empty when there is none.
    QString value(qint64 id) const;
    bool contains(qint64 id) const;
    bool isEmpty() const;
    // Every excerpt at once, as one map.
    QHash<qint64, QString> toHash() const;

    // Two values are equal when they stand for the same search.
    bool operator==(const SearchSnippets &other) const { return m_state == other.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};
