// The preferences store that the main application and the companion share: one
// JSON file of typed values, re-read on demand and written key by key under a
// lock, so that neither process undoes a key the other one wrote.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Values keep their kind: bool, integer (qint64), double, text, date (QDateTime),
// data (QByteArray), list (QVariantList) and map (QVariantMap). true, 1 and
// "true" are three different values.
class DefaultsSuite {
public:
    // The file is created (mode 0600, folders included) on the first write.
    explicit DefaultsSuite(QString filePath);
    DefaultsSuite(const DefaultsSuite &) = delete;
    DefaultsSuite &operator=(const DefaultsSuite &) = delete;

    QString filePath() const { return m_path; }

    // The value as of the last synchronisation or own write; invalid when absent.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    QVariantMap values() const;

    // Writes at once: re-reads the file under the lock, changes only this key
    // and writes the file back. An invalid QVariant removes the key.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Re-reads the file so that the other process's writes become visible.
    void synchronize();

    // The whole content of a suite file, or nothing when it does not exist or
    // cannot be read as a suite.
    static std::optional<QVariantMap> readFile(const QString &filePath);

private:
    bool write(const QString &key, const QVariant &value);

    QString m_path;
    mutable QMutex m_mutex;
    QVariantMap m_values;
};

// Reading a stored value as one kind; an absent value or one of another kind
// gives nothing.
namespace defaults_value {
bool isNumber(const QVariant &value);
std::optional<bool> asBool(const QVariant &value);
std::optional<double> asDouble(const QVariant &value);
std::optional<qint64> asInteger(const QVariant &value);
std::optional<QString> asText(const QVariant &value);
// A list whose elements are all texts (an empty list included).
std::optional<QStringList> asTextList(const QVariant &value);
std::optional<QByteArray> asData(const QVariant &value);
} // namespace defaults_value
