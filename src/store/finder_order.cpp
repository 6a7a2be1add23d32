#include "store/finder_order.h"

#include <QLocale>

QCollator finderCollator()
{
    // The C locale has no collation of its own (it would compare code
    // points); the language-neutral order of English stands in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}
