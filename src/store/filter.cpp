/*
 * Maps each filter kind to its shown title and symbol name and hashes a filter. qHash mixes in the
 * kind first and then only the payload fields that the kind uses. This keeps equal filters hashing
 * equal, because operator== compares every field.
 */
#include "filter.h"

#include <QHashFunctions>

namespace {

QString smartTitle(SmartCollection collection)
{
    switch (collection) {
    case SmartCollection::receipts: return QStringLiteral("Receipts");
    case SmartCollection::code: return QStringLiteral("Code");
    case SmartCollection::conversations: return QStringLiteral("Conversations");
    case SmartCollection::errors: return QStringLiteral("Errors");
    case SmartCollection::tickets: return QStringLiteral("Tickets");
    case SmartCollection::documents: return QStringLiteral("Documents");
    }
    // Reached only for a value outside the enumerators; it gives an empty title.
    return QString();
}

QString smartSymbol(SmartCollection collection)
{
    switch (collection) {
    case SmartCollection::receipts: return QStringLiteral("receipt");
    case SmartCollection::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case SmartCollection::conversations: return QStringLiteral("bubble.left.and.bubble.right");
    case SmartCollection::errors: return QStringLiteral("exclamationmark.triangle");
    case SmartCollection::tickets: return QStringLiteral("ticket");
    case SmartCollection::documents: return QStringLiteral("doc.text");
    }
    return QString();
}

} // namespace

QString Filter::title() const
{
    switch (kind) {
    case Kind::inbox: return QStringLiteral("Inbox");
    case Kind::all: return QStringLiteral("All Shots");
    case Kind::today: return QStringLiteral("Today");
    case Kind::week: return QStringLiteral("Last 7 Days");
    case Kind::favorites: return QStringLiteral("Favorites");
    case Kind::sensitive: return QStringLiteral("Sensitive");
    case Kind::tag:
    case Kind::saved:
    // These kinds show their payload itself, as the user named it.
    case Kind::project: return value;
    case Kind::content:
    // Content groups and stacks show their label, since their value is a key or an id.
    case Kind::stack: return label;
    case Kind::similar: return QStringLiteral("Similar Shots");
    case Kind::smart: return smartTitle(collection);
    }
    return QString();
}

QString Filter::symbol() const
{
    switch (kind) {
    case Kind::inbox: return QStringLiteral("tray");
    case Kind::all: return QStringLiteral("square.grid.2x2");
    case Kind::today: return QStringLiteral("clock");
    case Kind::week: return QStringLiteral("calendar");
    case Kind::favorites: return QStringLiteral("star");
    case Kind::sensitive: return QStringLiteral("exclamationmark.shield");
    case Kind::tag: return QStringLiteral("tag");
    // The same symbol as stack.
    case Kind::content: return QStringLiteral("square.stack.3d.up");
    case Kind::saved: return QStringLiteral("bookmark");
    case Kind::similar: return QStringLiteral("square.on.square");
    case Kind::smart: return smartSymbol(collection);
    case Kind::stack: return QStringLiteral("square.stack.3d.up");
    case Kind::project: return QStringLiteral("folder.badge.gearshape");
    }
    return QString();
}

size_t qHash(const Filter &filter, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // The kind goes in first, so equal payloads of different kinds still mix in different values.
    seed = combine(seed, static_cast<int>(filter.kind));
    switch (filter.kind) {
    case Filter::Kind::tag:
    case Filter::Kind::saved:
    case Filter::Kind::project: return combine(seed, filter.value);
    case Filter::Kind::content:
    // Both value and label are mixed in, matching operator==, which compares both.
    case Filter::Kind::stack: return combine(combine(seed, filter.value), filter.label);
    case Filter::Kind::similar: return combine(seed, filter.reference);
    case Filter::Kind::smart: return combine(seed, static_cast<int>(filter.collection));
    // Kinds without a payload hash by kind alone; their unused fields stay at the defaults set by
    // the factories.
    default: return seed;
    }
}
