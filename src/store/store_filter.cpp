// Membership of one shot in the current filter.
#include "store/store.h"

#include <QDateTime>

#include <bit>

namespace {

constexpr TimeStamp weekSeconds = 7 * 86400;
constexpr int similarBitsBelow = 11;

} // namespace

Store::FilterContext Store::filterContext() const
{
    FilterContext context;
    context.now = now();
    const QDate today = dateTimeOf(context.now).toLocalTime().date();
    context.todayStart = timeStampOf(today.startOfDay());
    context.todayEnd = timeStampOf(today.addDays(1).startOfDay());
    if (m_filter.kind == Filter::Kind::similar) {
        for (const Shot &shot : m_shots) {
            if (shot.id == m_filter.reference) {
                context.referenceHash = shot.phash;
                break;
            }
        }
    }
    return context;
}

bool Store::matchesFilter(const Shot &shot) const
{
    return matchesFilter(shot, filterContext());
}

bool Store::matchesFilter(const Shot &shot, const FilterContext &context, qsizetype position) const
{
    switch (m_filter.kind) {
    case Filter::Kind::inbox:
        return !shot.filed;
    case Filter::Kind::all:
        return true;
    case Filter::Kind::today:
        return shot.date >= context.todayStart && shot.date < context.todayEnd;
    case Filter::Kind::week:
        return shot.date > context.now - weekSeconds;
    case Filter::Kind::favorites:
        return shot.favorite;
    case Filter::Kind::sensitive:
        return !shot.sensitive.isEmpty();
    case Filter::Kind::tag:
        return shot.tags.contains(m_filter.value);
    case Filter::Kind::content: {
        const auto found = m_contentByID.constFind(shot.id);
        return found != m_contentByID.constEnd() && found->key == m_filter.value;
    }
    case Filter::Kind::saved:
        return true;
    case Filter::Kind::similar:
        if (context.referenceHash != 0 && shot.phash != 0)
            return std::popcount(quint64(context.referenceHash) ^ quint64(shot.phash)) < similarBitsBelow;
        return shot.id == m_filter.reference;
    case Filter::Kind::smart: {
        // The reload worked out every shot's matches; a list set otherwise asks the cache.
        const bool known = position >= 0 && m_smartMasksGeneration == m_shotsGeneration;
        const quint8 mask = known ? m_smartMasks[size_t(position)] : cachedSmartMask(shot);
        return mask & quint8(1u << static_cast<int>(m_filter.collection));
    }
    case Filter::Kind::stack: {
        const auto found = m_stackByID.constFind(shot.id);
        return found != m_stackByID.constEnd() && *found == m_filter.value;
    }
    case Filter::Kind::project:
        return shot.tags.contains(QStringLiteral("project:") + m_filter.value);
    }
    return false;
}
