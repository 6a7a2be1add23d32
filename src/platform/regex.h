// ICU regular expressions for the text analysers: patterns in ICU syntax with
// Unicode \d \s \b, compiled once and searched with UTF-16 positions.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

namespace regex {

// A place in a QString, in UTF-16 code units.
struct Range {
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    bool overlaps(const Range &other) const
    {
        return start < other.end() && other.start < end();
    }
    bool operator==(const Range &) const = default;
};

struct Match {
    Range range;
    // Capture groups 1..n; a group that took no part in the match has start -1.
    QList<Range> groups;

    bool operator==(const Match &) const = default;
};

enum class Option { none = 0, caseInsensitive = 1 };

// A compiled pattern. It is immutable once built and may be shared by any
// number of threads; each thread reuses a matcher of its own.
class Pattern {
public:
    explicit Pattern(const QString &pattern, Option option = Option::none);
    ~Pattern();
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;

    // False when the pattern did not compile; such a pattern finds nothing.
    bool isValid() const;

    // Whether the pattern matches anywhere in the text.
    bool found(QStringView text) const;
    // The first match, if any.
    bool firstMatch(QStringView text, Match *match) const;
    // Every match, left to right, not overlapping one another.
    QList<Match> matches(QStringView text) const;
    // Number of matches, as matches() would count them.
    qsizetype count(QStringView text) const;

    // The same results as matches() and found(), for a pattern that can never
    // match a line break and whose every match holds `anchor`: only the lines
    // holding it are searched, which on a long text is far cheaper. Line
    // breaks are not word characters, so \b means the same at a line's ends.
    QList<Match> matchesInLinesWith(QStringView text, QChar anchor) const;
    bool foundInLinesWith(QStringView text, QChar anchor) const;

    // Work limit per search, in the engine's steps (on the order of a
    // millisecond each). A search that runs out ends as if nothing more matched,
    // so a pathological recognised text cannot stall a reload.
    static constexpr int timeLimit = 200;

    // The compiled pattern, kept alive by every thread's matcher made from it.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace regex
