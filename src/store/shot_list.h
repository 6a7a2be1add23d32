// A read-only list of shots picked by position from the library list: the
// store's derived lists (visible, ordered, day sections) share the library's
// records instead of copying every one of them each time they change.
#pragma once

#include <QList>

#include <iterator>
#include <memory>
#include <vector>

#include "core/shot.h"

class ShotList {
public:
    // Positions in the library list.
    using Positions = std::vector<qsizetype>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Shot;
        using difference_type = qsizetype;
        using pointer = const Shot *;
        using reference = const Shot &;

        const_iterator() = default;
        const_iterator(const Shot *shots, const qsizetype *positions, qsizetype index)
            : m_shots(shots)
            , m_positions(positions)
            , m_index(index)
        {
        }

        reference operator*() const { return m_shots[m_positions ? m_positions[m_index] : m_index]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator &operator++() { ++m_index; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++m_index; return old; }
        const_iterator &operator--() { --m_index; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --m_index; return old; }
        const_iterator &operator+=(difference_type n) { m_index += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_index -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_index - b.m_index; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_index <=> b.m_index; }

    private:
        const Shot *m_shots = nullptr;
        const qsizetype *m_positions = nullptr;
        qsizetype m_index = 0;
    };
    using iterator = const_iterator;
    using value_type = Shot;
    using size_type = qsizetype;
    using const_reference = const Shot &;
    using reference = const Shot &;

    ShotList() = default;
    // Every shot of `library`, in its order.
    explicit ShotList(QList<Shot> library);
    // The shots of `library` at `positions`, in that order.
    ShotList(QList<Shot> library, std::shared_ptr<const Positions> positions);

    qsizetype size() const { return m_length; }
    qsizetype count() const { return m_length; }
    qsizetype length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool empty() const { return m_length == 0; }

    const Shot &at(qsizetype i) const { return begin()[i]; }
    const Shot &operator[](qsizetype i) const { return begin()[i]; }
    const Shot &first() const { return at(0); }
    const Shot &last() const { return at(m_length - 1); }
    const Shot &constFirst() const { return first(); }
    const Shot &constLast() const { return last(); }
    const Shot &front() const { return first(); }
    const Shot &back() const { return last(); }

    const_iterator begin() const;
    const_iterator end() const { return begin() + m_length; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Position in the library list of the shot at `i`.
    qsizetype libraryPosition(qsizetype i) const { return m_positions ? (*m_positions)[m_offset + i] : m_offset + i; }

    // `length` shots from `position` on (to the end when negative), sharing
    // this list's storage.
    ShotList mid(qsizetype position, qsizetype length = -1) const;

    // A copy of the records, as a plain list.
    QList<Shot> toList() const;
    operator QList<Shot>() const { return toList(); }

    // Both lists are one and the same selection of one library list.
    bool isSharedWith(const ShotList &other) const;

    // What tells this list from another without keeping its records alive:
    // equal identities of lists of the library list published at one time
    // are one and the same selection. The positions are kept, so that their
    // memory is not handed out again to another list meanwhile.
    struct Identity {
        const Shot *library = nullptr;
        std::shared_ptr<const Positions> positions;
        qsizetype offset = 0;
        qsizetype length = 0;

        bool operator==(const Identity &) const = default;
    };
    Identity identity() const { return Identity{m_library.constData(), m_positions, m_offset, m_length}; }

    bool operator==(const ShotList &other) const;
    friend bool operator==(const ShotList &a, const QList<Shot> &b);

private:
    QList<Shot> m_library;
    std::shared_ptr<const Positions> m_positions;
    qsizetype m_offset = 0;
    qsizetype m_length = 0;
};
