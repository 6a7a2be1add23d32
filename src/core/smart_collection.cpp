#include "core/smart_collection.h"

#include "core/content_group.h"
#include "platform/regex.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

// Trailing spaces are part of the tokens: "let " is code, "letter" is not.
const QStringList codeTokens = {"func ", "class ", "struct ", "import ", "const ", "let ",
                                "var ", "=>", "</", "{", "};"};
const QStringList conversationTokens = {"reply", "message", "send", "typing", "delivered"};
const QStringList errorTokens = {"error", "exception", "failed", "failure", "stack trace", "crash"};
const QStringList ticketTokens = {"issue", "assignee", "priority", "status"};
const QStringList documentTokens = {"textedit", "preview", "pages", "microsoft word", "microsoft.word",
                                    "libreoffice", "adobe acrobat", "com.apple.textedit",
                                    "com.apple.preview", "com.apple.pages"};

int countContained(const QString &text, const QStringList &tokens)
{
    int n = 0;
    for (const QString &token : tokens)
        n += text.contains(token) ? 1 : 0;
    return n;
}

const regex::Pattern &ticketKey()
{
    static const regex::Pattern pattern(QStringLiteral("\\b[A-Z]{2,8}-\\d{1,7}\\b"), regex::Option::caseInsensitive);
    return pattern;
}

qsizetype wordCount(const QString &text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

bool isDocument(const Shot &shot, const QString &text)
{
    const ContentGroup group = ContentGroup::forShot(shot);
    if (group.kind != ContentGroup::Kind::app)
        return false;
    const QString description = (group.title + QLatin1Char(' ') + group.bundleID).toLower();
    if (countContained(description, documentTokens) == 0)
        return false;
    return wordCount(text) > 34;
}

struct ReceiptPatterns {
    regex::Pattern money{QString::fromUtf8(
        "[$€£₹]\\s?\\d[\\d,.]*|\\b(usd|eur|gbp|inr)\\s?\\d[\\d,.]*|\\b\\d+[.,]\\d{2}\\b")};
    regex::Pattern receiptWord{QStringLiteral("\\b(receipt|invoice|tax invoice)\\b")};
    regex::Pattern subtotal{QStringLiteral("\\bsub\\s?total\\b")};
    regex::Pattern total{QStringLiteral("\\b(total|amount due|balance due|grand total)\\b")};
    regex::Pattern shotCount{QStringLiteral("\\b(total shots|shots total|total screenshots)\\b")};
    regex::Pattern tax{QStringLiteral("\\b(tax|vat|gst)\\b")};
    regex::Pattern date{QStringLiteral(
        "\\b\\d{1,2}[/.-]\\d{1,2}[/.-]\\d{2,4}\\b|\\b\\d{4}[/.-]\\d{1,2}[/.-]\\d{1,2}\\b")};
    regex::Pattern payment{QStringLiteral(
        "\\b(visa|mastercard|amex|payment method|paid with|card ending|cash|change due)\\b")};
    regex::Pattern orderNumber{QStringLiteral("\\b(order|invoice|transaction)\\s*(number|no\\.?|#|id)\\b")};
    regex::Pattern merchant{QStringLiteral(
        "\\b(merchant|sold by|store #|thank you for (shopping|your purchase)|bill to|ship to)\\b")};
};

const ReceiptPatterns &receiptPatterns()
{
    static const ReceiptPatterns patterns;
    return patterns;
}

} // namespace

std::optional<SmartCollection> SmartCollection::fromRawValue(const QString &rawValue)
{
    for (const SmartCollection collection : allCases()) {
        if (collection.rawValue() == rawValue)
            return collection;
    }
    return std::nullopt;
}

QList<SmartCollection> SmartCollection::allCases()
{
    return {receipts, code, conversations, errors, tickets, documents};
}

QString SmartCollection::rawValue() const
{
    switch (m_value) {
    case receipts:
        return QStringLiteral("receipts");
    case code:
        return QStringLiteral("code");
    case conversations:
        return QStringLiteral("conversations");
    case errors:
        return QStringLiteral("errors");
    case tickets:
        return QStringLiteral("tickets");
    case documents:
        return QStringLiteral("documents");
    }
    return QString();
}

bool SmartCollection::matches(const Shot &shot) const
{
    if (!shot.ocrDone || shot.ocr.isEmpty())
        return false;
    if (m_value == receipts)
        return receipt_classifier::matches(shot);
    const QString text = shot.ocr.toLower();
    switch (m_value) {
    case receipts:
        break;
    case code:
        return countContained(text, codeTokens) > 1;
    case conversations:
        return countContained(text, conversationTokens) > 1;
    case errors:
        return countContained(text, errorTokens) > 0;
    case tickets:
        return ticketKey().found(text) || countContained(text, ticketTokens) > 2;
    case documents:
        return isDocument(shot, text);
    }
    return false;
}

size_t qHash(SmartCollection collection, size_t seed)
{
    return qHash(collection.rawValue(), seed);
}

namespace receipt_classifier {

bool matches(const Shot &shot)
{
    if (!shot.ocrDone)
        return false;
    const QString text = shot.ocr.toLower();
    if (text.isEmpty())
        return false;
    const ReceiptPatterns &p = receiptPatterns();

    int moneyLines = 0;
    bool subtotalLine = false;
    bool totalLine = false;
    bool taxLine = false;
    for (const QString &line : shot_text::splitLines(text)) {
        if (!p.money.found(line))
            continue;
        ++moneyLines;
        subtotalLine = subtotalLine || p.subtotal.found(line);
        totalLine = totalLine || (p.total.found(line) && !p.shotCount.found(line));
        taxLine = taxLine || p.tax.found(line);
    }
    const bool receiptWord = p.receiptWord.found(text);
    const bool date = p.date.found(text);
    const bool payment = p.payment.found(text);
    const bool orderNumber = p.orderNumber.found(text);
    const bool merchant = p.merchant.found(text);

    const int score = (receiptWord ? 2 : 0) + (subtotalLine ? 2 : 0) + (totalLine ? 2 : 0) + (taxLine ? 1 : 0)
        + (date ? 1 : 0) + (payment ? 2 : 0) + (orderNumber ? 1 : 0) + (merchant ? 1 : 0)
        + (moneyLines >= 3 ? 2 : 0);

    const bool gate = (subtotalLine && totalLine && moneyLines >= 2)
        || (receiptWord && moneyLines >= ((payment || orderNumber) ? 2 : 3));
    if (!gate || score < 5)
        return false;

    const ContentGroup group = ContentGroup::forShot(shot);
    if (group.kind == ContentGroup::Kind::app && group.title == QLatin1String("Lumbrix")) {
        return (subtotalLine || taxLine) && receiptWord && totalLine && moneyLines >= 3
            && (payment || date || orderNumber) && score >= 7;
    }
    return true;
}

} // namespace receipt_classifier
