/*
 * Keeps a search's excerpts in one shared State, so copies of a SearchSnippets see the same cache
 * and compare equal. Each reader fetches only what is still lacking: value asks for one id,
 * isEmpty asks in sorted chunks of 256 until one excerpt turns up, and toHash asks for all the
 * rest at once. `asked` holds the ids fetched already, `known` holds only non-empty excerpts, and
 * `complete` stops any further fetching.
 */
#include "search_snippets.h"

#include <algorithm>

struct SearchSnippets::State {
    std::shared_ptr<const IdSet> matched;
    Fetch fetch;
    QHash<qint64, QString> known;
    QSet<qint64> asked;
    bool complete = false;

    // Keeps what one fetch found.
    void take(const Fetched &fetched);
};

SearchSnippets::SearchSnippets(std::shared_ptr<const IdSet> matched, Fetch fetch, Fetched known)
    : m_state(std::make_shared<State>())
{
    // A null matched set becomes an empty one, so later code never tests for null.
    m_state->matched = matched ? std::move(matched) : std::make_shared<const IdSet>();
    m_state->fetch = std::move(fetch);
    // With nothing matched or no fetch given, no fetch is ever made.
    m_state->complete = m_state->matched->isEmpty() || !m_state->fetch;
    m_state->take(known);
}

void SearchSnippets::State::take(const Fetched &fetched)
{
    for (qint64 id : fetched.covered)
        asked.insert(id);
    for (auto it = fetched.snippets.begin(); it != fetched.snippets.end(); ++it) {
        if (!it.value().isEmpty())
            known.insert(it.key(), it.value());
    }
}

QString SearchSnippets::value(qint64 id) const
{
    // An id outside the search never starts a fetch.
    if (!m_state || !m_state->matched->contains(id))
        return QString();
    State &s = *m_state;
    if (!s.complete && !s.asked.contains(id)) {
        s.take(s.fetch({id}));
        // The id counts as asked even when the fetch's covered list leaves it out, so a shot
        // without an excerpt is fetched only once.
        s.asked.insert(id);
    }
    return s.known.value(id);
}

bool SearchSnippets::contains(qint64 id) const
{
    return !value(id).isEmpty();
}

bool SearchSnippets::isEmpty() const
{
    if (!m_state)
        return true;
    State &s = *m_state;
    if (s.complete || !s.known.isEmpty())
        return s.known.isEmpty();
    // One excerpt is enough to answer: the shots not asked for yet are
    // fetched a few at a time, nearby ids together, until one has an excerpt.
    QList<qint64> missing;
    for (qint64 id : *s.matched) {
        if (!s.asked.contains(id))
            missing.append(id);
    }
    std::sort(missing.begin(), missing.end());
    constexpr qsizetype chunk = 256;
    for (qsizetype first = 0; first < missing.size() && s.known.isEmpty(); first += chunk) {
        const QList<qint64> part = missing.mid(first, chunk);
        const Fetched fetched = s.fetch(part);
        for (qint64 id : part)
            s.asked.insert(id);
        for (auto it = fetched.snippets.begin(); it != fetched.snippets.end(); ++it) {
            if (!it.value().isEmpty())
                s.known.insert(it.key(), it.value());
        }
    }
    if (s.asked.size() >= s.matched->size())
        s.complete = true;
    return s.known.isEmpty();
}

QHash<qint64, QString> SearchSnippets::toHash() const
{
    if (!m_state)
        return {};
    State &s = *m_state;
    if (!s.complete) {
        QList<qint64> missing;
        for (qint64 id : *s.matched) {
            if (!s.asked.contains(id))
                missing.append(id);
        }
        if (!missing.isEmpty()) {
            const Fetched fetched = s.fetch(missing);
            for (auto it = fetched.snippets.begin(); it != fetched.snippets.end(); ++it) {
                if (!it.value().isEmpty())
                    s.known.insert(it.key(), it.value());
            }
        }
        for (qint64 id : *s.matched)
            s.asked.insert(id);
        // Every matched id is marked asked, including those the fetch returned no excerpt for, so
        // the next call returns `known` without fetching.
        s.complete = true;
    }
    return s.known;
}
