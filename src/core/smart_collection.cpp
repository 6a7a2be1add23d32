/*
 * Decides from a shot's recognised text whether it belongs to each of the six keyword-driven
 * collections. SmartCollection maps each value to its raw name. Its matches() either counts fixed
 * tokens among the lowered words, searches for a ticket key, checks the content group for
 * documents, or hands receipts to receipt_classifier. The receipt classifier collects signals from
 * the lines that hold money, drops the shot early when key signals are missing, and then adds up a
 * weighted score. Each receipt pattern runs only after a cheaper check has passed, and all
 * patterns are built once, in function-local statics.
 */
#include "core/smart_collection.h"

#include "core/content_group.h"
#include "core/text_match.h"
#include "platform/regex.h"

#include <QHashFunctions>
#include <QStringList>

#include <string_view>

namespace {

using text_match::Haystack;

// Trailing spaces are part of the tokens: "let " is code, "letter" is not.
constexpr std::string_view codeTokens[] = {"func ", "class ", "struct ", "import ", "const ", "let ",
                                           "var ", "=>", "</", "{", "};"};
// Conversations, like code, need more than one token counted; errors need any one, tickets more
// than two.
constexpr std::string_view conversationTokens[] = {"reply", "message", "send", "typing", "delivered"};
constexpr std::string_view errorTokens[] = {"error", "exception", "failed", "failure", "stack trace", "crash"};
constexpr std::string_view ticketTokens[] = {"issue", "assignee", "priority", "status"};
constexpr std::string_view documentTokens[] = {"textedit", "preview", "pages", "microsoft word", "microsoft.word",
                                               "libreoffice", "adobe acrobat", "com.apple.textedit",
                                               "com.apple.preview", "com.apple.pages"};

// Two to eight letters, a hyphen and one to seven digits forming one word, such as "ABC-123".
// Because the search ignores case, "abc-123" matches as well.
const regex::Pattern &ticketKey()
{
    static const regex::Pattern pattern(QStringLiteral("\\b[A-Z]{2,8}-\\d{1,7}\\b"), regex::Option::caseInsensitive);
    return pattern;
}

// Counts where runs of non-space characters begin: "  a bc " gives 2, and an empty or all-space
// text gives 0.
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

// Only an application group whose title or bundle ID names a known document tool qualifies, and
// its text must hold at least 35 words.
bool isDocument(const ContentGroup &group, const QString &text)
{
    if (group.kind != ContentGroup::Kind::app)
        return false;
    const QString description = (group.title + QLatin1Char(' ') + group.bundleID).toLower();
    if (!Haystack(description).containsAny(documentTokens))
        return false;
    return wordCount(text) > 34;
}

// money takes a sign and then digits ("$ 12"), a currency code and then digits ("usd 5"), or
// digits with two decimals ("3.50").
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

// Words without which the receipt patterns cannot match; checked first
// because a substring search is far cheaper than a pattern search.
constexpr std::string_view currencyCodes[] = {"usd", "eur", "gbp", "inr"};
constexpr std::string_view receiptWords[] = {"receipt", "invoice"};
constexpr std::string_view dueWords[] = {"amount due", "balance due"};
constexpr std::string_view taxWords[] = {"tax", "vat", "gst"};
constexpr std::string_view paymentWords[] = {"visa", "mastercard", "amex", "payment method", "paid with",
                                             "card ending", "cash", "change due"};
constexpr std::string_view orderWords[] = {"order", "invoice", "transaction"};
constexpr std::string_view merchantWords[] = {"merchant", "sold by", "store #", "thank you for ", "bill to",
                                              "ship to"};

// Money needs a digit after a currency sign or code, or digits on both sides
// of a point or comma; in plain ASCII the only sign is "$". Lines outside
// ASCII may hold other signs and digits and always get the search.
// `codes`: whether the whole text holds a currency code.
bool mayHoldMoney(QStringView line, bool codes)
{
    auto isDigit = [&](qsizetype i) { return i >= 0 && i < line.size() && line[i] >= u'0' && line[i] <= u'9'; };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c >= 0x80 || c == u'$')
            return true;
        // The two digits after the mark match the two decimals the money pattern wants: "9.99"
        // passes at its point, while "v1.2" does not.
        if ((c == u'.' || c == u',') && isDigit(i - 1) && isDigit(i + 1) && isDigit(i + 2))
            return true;
    }
    // A line is scanned for a code only when the whole text holds one somewhere, which spares that
    // search on most lines.
    return codes && Haystack(line).containsAny(currencyCodes);
}

const ReceiptPatterns &receiptPatterns()
{
    static const ReceiptPatterns patterns;
    return patterns;
}

} // namespace

// A linear scan over allCases(); an unknown or empty text gives nothing.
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

bool SmartCollection::readsText(const Shot &shot)
{
    return shot.ocrDone && !shot.ocr.isEmpty();
}

bool SmartCollection::matches(const Shot &shot) const
{
    if (!readsText(shot))
        return false;
    const text_match::LoweredText text(shot.ocr);
    // Only these read the group.
    const bool group = m_value == documents || m_value == receipts;
    // The other collections get a default ContentGroup, so the group is never worked out for them;
    // their branches do not read it.
    return matches(shot, text, group ? ContentGroup::forShot(shot, text) : ContentGroup());
}

bool SmartCollection::matches(const Shot &shot, const text_match::LoweredText &lowered, const ContentGroup &group) const
{
    if (!readsText(shot))
        return false;
    // Receipts leave before the switch; its receipts case is there only so that the switch covers
    // every value.
    if (m_value == receipts)
        return receipt_classifier::matches(shot, lowered, group);
    const QString &text = lowered.text();
    const Haystack &words = lowered.words();
    switch (m_value) {
    case receipts:
        break;
    case code:
        return words.count(codeTokens) > 1;
    case conversations:
        return words.count(conversationTokens) > 1;
    case errors:
        return words.containsAny(errorTokens);
    case tickets:
        // A key cannot span lines and always holds its hyphen.
        return words.count(ticketTokens) > 2 || ticketKey().foundInLinesWith(text, u'-');
    case documents:
        return isDocument(group, text);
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
    if (!shot.ocrDone || shot.ocr.isEmpty())
        return false;
    const text_match::LoweredText text(shot.ocr);
    return matches(shot, text, ContentGroup::forShot(shot, text));
}

bool matches(const Shot &shot, const text_match::LoweredText &lowered, const ContentGroup &group)
{
    // Callers may pass prepared text directly, so readiness is checked again, and an empty text
    // returns before the patterns are touched.
    if (!shot.ocrDone)
        return false;
    const QString &text = lowered.text();
    if (text.isEmpty())
        return false;
    const ReceiptPatterns &p = receiptPatterns();

    // Signals are worked out in the order the gate needs them, each pattern
    // only where its words occur; the outcome is that of evaluating all.
    int moneyLines = 0;
    bool subtotalLine = false;
    bool totalLine = false;
    bool taxLine = false;
    const Haystack &words = lowered.words();
    const bool codes = words.containsAny(currencyCodes);
    // A money line must pass the cheap check and then the money pattern. Only such lines can set
    // the subtotal, total or tax flags, and each of those patterns is gated by a word it needs.
    for (const QString &line : lowered.lines()) {
        if (!mayHoldMoney(line, codes) || !p.money.found(line))
            continue;
        ++moneyLines;
        const Haystack lineWords(line);
        const bool mentionsTotal = lineWords.contains("total");
        subtotalLine = subtotalLine || (mentionsTotal && p.subtotal.found(line));
        // A line that names a total of shots or screenshots is not a total, even when it also
        // holds an amount.
        totalLine = totalLine
            || ((mentionsTotal || lineWords.containsAny(dueWords)) && p.total.found(line)
                && !(mentionsTotal && p.shotCount.found(line)));
        taxLine = taxLine || (lineWords.containsAny(taxWords) && p.tax.found(line));
    }
    // Fewer than two money lines rule the text out at once.
    if (moneyLines < 2)
        return false;
    const bool receiptWord = words.containsAny(receiptWords) && p.receiptWord.found(text);
    const bool itemised = subtotalLine && totalLine;
    // To go on, the text needs either a subtotal and a total on money lines or a receipt or
    // invoice word.
    if (!itemised && !receiptWord)
        return false;
    const bool payment = words.containsAny(paymentWords) && p.payment.found(text);
    const bool orderNumber = words.containsAny(orderWords) && p.orderNumber.found(text);
    // Without itemised lines, three money lines are needed. A payment or an order number lowers
    // this to two, which the earlier check already guarantees.
    if (!itemised && moneyLines < ((payment || orderNumber) ? 2 : 3))
        return false;
    // Every date form holds at least four digits (as in "1/2/24"), so a text with fewer cannot
    // match.
    const bool date = text_match::possibleDigitCount(text) >= 4 && p.date.found(text);
    const bool merchant = words.containsAny(merchantWords) && p.merchant.found(text);

    // A receipt word (2), a total line (2) and three money lines (2) score 6 and pass. A receipt
    // word, a payment word and two money lines score 4 and fail.
    const int score = (receiptWord ? 2 : 0) + (subtotalLine ? 2 : 0) + (totalLine ? 2 : 0) + (taxLine ? 1 : 0)
        + (date ? 1 : 0) + (payment ? 2 : 0) + (orderNumber ? 1 : 0) + (merchant ? 1 : 0)
        + (moneyLines >= 3 ? 2 : 0);
    if (score < 5)
        return false;

    // A shot of this program's own window must show a receipt word, a total, a subtotal or tax,
    // three money lines and a payment, date or order number, and must score at least 7.
    if (group.kind == ContentGroup::Kind::app && group.title == QLatin1String("Lumbrix")) {
        return (subtotalLine || taxLine) && receiptWord && totalLine && moneyLines >= 3
            && (payment || date || orderNumber) && score >= 7;
    }
    return true;
}

} // namespace receipt_classifier
