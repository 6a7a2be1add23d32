/*
 * Runs ICU regular expressions: a Pattern compiles once into a Shared record with a process-unique
 * id, and each search borrows this thread's matcher for that id through a Lease. The Lease wraps
 * the text as a UText without copying it, steps find, and gives the matcher back when it goes out
 * of scope. Cache entries hold the Shared record too, so a compiled pattern outlives its Pattern
 * while any thread still caches a matcher made from it. The line-restricted searches run over only
 * the lines holding an anchor character and shift each range back to whole-text positions.
 */
#include "platform/regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <atomic>
#include <unordered_map>

namespace regex {

struct Pattern::Shared {
    std::unique_ptr<icu::RegexPattern> compiled;
    quint64 id = 0;
};

namespace {

// Starts at 1 and only grows, so an id is never reused and a cached matcher cannot be taken for
// another pattern's.
std::atomic<quint64> nextId{1};

// ICU matchers are not thread-safe but are costly to create, so each thread
// keeps one per pattern. An entry holds its pattern alive; entries whose
// Pattern object is gone are dropped when the cache next grows.
struct CacheEntry {
    std::unique_ptr<icu::RegexMatcher> matcher;
    std::shared_ptr<Pattern::Shared> owner;
};

class MatcherCache {
public:
    ~MatcherCache()
    {
        // Matchers go before the patterns they were made from.
        for (auto &[id, entry] : m_entries)
            entry.matcher.reset();
    }

    // Moves the matcher out and leaves the entry empty; a second search of the same pattern on
    // this thread while the first is under way builds a fresh matcher.
    std::unique_ptr<icu::RegexMatcher> take(const std::shared_ptr<Pattern::Shared> &shared)
    {
        auto it = m_entries.find(shared->id);
        if (it != m_entries.end() && it->second.matcher)
            return std::move(it->second.matcher);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(shared->compiled->matcher(status));
        // A null result makes the Lease find nothing.
        if (U_FAILURE(status))
            return nullptr;
        matcher->setTimeLimit(Pattern::timeLimit, status);
        return matcher;
    }

    // Refills an empty entry; when the entry already holds a matcher, the one handed back is
    // destroyed here.
    void give(const std::shared_ptr<Pattern::Shared> &shared, std::unique_ptr<icu::RegexMatcher> matcher)
    {
        auto it = m_entries.find(shared->id);
        if (it != m_entries.end()) {
            if (!it->second.matcher)
                it->second.matcher = std::move(matcher);
            return;
        }
        dropOrphans();
        m_entries.emplace(shared->id, CacheEntry{std::move(matcher), shared});
    }

private:
    // A use count of one means neither the Pattern nor any other thread's cache holds the record,
    // so only this entry keeps it alive.
    void dropOrphans()
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.owner.use_count() == 1) {
                it->second.matcher.reset();
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::unordered_map<quint64, CacheEntry> m_entries;
};

// One cache per thread, so take and give never need a lock.
thread_local MatcherCache cache;

// Lends this thread's matcher for one search over a text and takes it back.
class Lease {
public:
    Lease(const std::shared_ptr<Pattern::Shared> &shared, QStringView text)
        : m_shared(shared)
    {
        // An uncompiled pattern leaves the Lease without a matcher, and next then returns false.
        if (!shared || !shared->compiled)
            return;
        m_matcher = cache.take(shared);
        if (!m_matcher)
            return;
        UErrorCode status = U_ZERO_ERROR;
        // The UText points into the caller's buffer, so the text must outlive the Lease.
        utext_openUChars(&m_text, text.utf16(), text.size(), &status);
        if (U_FAILURE(status)) {
            cache.give(m_shared, std::move(m_matcher));
            return;
        }
        m_opened = true;
        m_matcher->reset(&m_text);
    }

    // The matcher goes back before the UText it was reset to is closed.
    ~Lease()
    {
        if (m_matcher)
            cache.give(m_shared, std::move(m_matcher));
        if (m_opened)
            utext_close(&m_text);
    }

    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;

    // Next match; false at the end, on a time-out or on any engine error.
    bool next()
    {
        if (!m_matcher || !m_opened)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        const bool found = m_matcher->find(status);
        return found && U_SUCCESS(status);
    }

    Range range(int group = 0) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const int64_t start = m_matcher->start64(group, status);
        const int64_t end = m_matcher->end64(group, status);
        // A group that took no part reports -1, giving Range{-1, 0}; a match at 5 ending at 9
        // gives Range{5, 4}.
        if (U_FAILURE(status) || start < 0)
            return Range{-1, 0};
        return Range{qsizetype(start), qsizetype(end - start)};
    }

    Match match() const
    {
        Match m;
        m.range = range();
        const int groups = m_matcher->groupCount();
        m.groups.reserve(groups);
        for (int g = 1; g <= groups; ++g)
            m.groups.append(range(g));
        return m;
    }

private:
    std::shared_ptr<Pattern::Shared> m_shared;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
    UText m_text = UTEXT_INITIALIZER;
    bool m_opened = false;
};

bool isLineBreak(char16_t c)
{
    // Covers LF, VT, FF, CR, NEL and the Unicode line and paragraph separators.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Calls visit(start, length) for each line holding the anchor, in order,
// until it returns false.
template <typename Visit>
void forEachLineWith(QStringView text, QChar anchor, Visit visit)
{
    // For "ab\nx@y\nz" with anchor '@': at is 4, start walks back to 3, end forward to 6, visit(3,
    // 3) runs, and the search resumes at 7.
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(anchor, from);
        if (at < 0)
            return;
        qsizetype start = at;
        while (start > 0 && !isLineBreak(text[start - 1].unicode()))
            --start;
        qsizetype end = at;
        while (end < text.size() && !isLineBreak(text[end].unicode()))
            ++end;
        if (!visit(start, end - start))
            return;
        from = end + 1;
    }
}

} // namespace

Pattern::Pattern(const QString &pattern, Option option)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->id = nextId.fetch_add(1);
    // Read-only alias over the QString's buffer for the compile call, not a copy.
    const icu::UnicodeString source(false, pattern.utf16(), int32_t(pattern.size()));
    uint32_t flags = 0;
    if (option == Option::caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    // On failure compiled stays null, so isValid is false and every search finds nothing.
    if (U_SUCCESS(status))
        m_shared->compiled = std::move(compiled);
}

// Defined here, where Shared is complete, so the shared_ptr can be destroyed.
Pattern::~Pattern() = default;

bool Pattern::isValid() const
{
    return m_shared->compiled != nullptr;
}

bool Pattern::found(QStringView text) const
{
    Lease lease(m_shared, text);
    return lease.next();
}

bool Pattern::firstMatch(QStringView text, Match *match) const
{
    Lease lease(m_shared, text);
    if (!lease.next())
        return false;
    // match may be null when the caller only needs to know whether the pattern matched.
    if (match)
        *match = lease.match();
    return true;
}

QList<Match> Pattern::matches(QStringView text) const
{
    QList<Match> result;
    Lease lease(m_shared, text);
    while (lease.next())
        result.append(lease.match());
    return result;
}

qsizetype Pattern::count(QStringView text) const
{
    qsizetype n = 0;
    Lease lease(m_shared, text);
    while (lease.next())
        ++n;
    return n;
}

QList<Match> Pattern::matchesInLinesWith(QStringView text, QChar anchor) const
{
    QList<Match> result;
    forEachLineWith(text, anchor, [&](qsizetype start, qsizetype length) {
        for (Match m : matches(text.mid(start, length))) {
            m.range.start += start;
            for (Range &group : m.groups) {
                // Groups that took no part keep start -1 rather than being shifted.
                if (group.start >= 0)
                    group.start += start;
            }
            result.append(m);
        }
        return true;
    });
    return result;
}

bool Pattern::foundInLinesWith(QStringView text, QChar anchor) const
{
    bool found = false;
    // Returning false at the first line with a match stops the walk early.
    forEachLineWith(text, anchor, [&](qsizetype start, qsizetype length) {
        found = this->found(text.mid(start, length));
        return !found;
    });
    return found;
}

} // namespace regex
