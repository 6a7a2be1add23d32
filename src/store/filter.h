// The current view of the library: a sidebar choice or the shots similar to one
// shot. A plain value, compared and hashed by case and payload.
#pragma once

#include <QString>

#include "core/smart_collection.h"

struct Filter {
    enum class Kind { inbox, all, today, week, favorites, sensitive, tag, content, saved, similar, smart, stack, project };

    Kind kind = Kind::inbox;
    // tag, saved query, project name, content-group key or stack id.
    QString value;
    // The shown title of a content group or stack; never used to match.
    QString label;
    // The reference shot of `similar`.
    qint64 reference = 0;
    SmartCollection collection = SmartCollection::receipts;

    static Filter inbox() { return {}; }
    static Filter all() { return make(Kind::all); }
    static Filter today() { return make(Kind::today); }
    static Filter week() { return make(Kind::week); }
    static Filter favorites() { return make(Kind::favorites); }
    static Filter sensitive() { return make(Kind::sensitive); }
    static Filter tag(const QString &tag) { return make(Kind::tag, tag); }
    static Filter content(const QString &key, const QString &title) { return make(Kind::content, key, title); }
    static Filter saved(const QString &query) { return make(Kind::saved, query); }
    static Filter similar(qint64 id)
    {
        Filter f = make(Kind::similar);
        f.reference = id;
        return f;
    }
    static Filter smart(SmartCollection collection)
    {
        Filter f = make(Kind::smart);
        f.collection = collection;
        return f;
    }
    static Filter stack(const QString &id, const QString &title) { return make(Kind::stack, id, title); }
    static Filter project(const QString &name) { return make(Kind::project, name); }

    QString title() const;
    QString symbol() const;

    bool operator==(const Filter &) const = default;

private:
    static Filter make(Kind kind, const QString &value = QString(), const QString &label = QString())
    {
        Filter f;
        f.kind = kind;
        f.value = value;
        f.label = label;
        return f;
    }
};

size_t qHash(const Filter &filter, size_t seed = 0);
