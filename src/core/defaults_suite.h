// The preferences store that the main application and the companion share: one
// JSON file of typed values, re-read on demand and written key by key under a
// lock, so that neither process undoes a key the other one wrote.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <thread>

// Values keep their kind: bool, integer (qint64), double, text, date (QDateTime),
// data (QByteArray), list (QVariantList) and map (QVariantMap). true, 1 and
// "true" are three different values.
class DefaultsSuite {
public:
    // The file is created (mode 0600, folders included) on the first write. A
    // write waits up to `lockWaitMs` for the other process's lock.
    explicit DefaultsSuite(QString filePath, int lockWaitMs = 5000);
    DefaultsSuite(const DefaultsSuite &) = delete;
    DefaultsSuite &operator=(const DefaultsSuite &) = delete;
    // Writes still pending from setValueInBackground reach the file first.
    ~DefaultsSuite();

    QString filePath() const { return m_path; }

    // The value as of the last synchronisation or own write; invalid when absent.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    QVariantMap values() const;

    // Writes at once: re-reads the file under the lock, changes only this key
    // and writes the file back. An invalid QVariant removes the key. When the
    // lock cannot be had, the value is kept here and written by a later write
    // or synchronisation; meanwhile re-reading does not undo it.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // As setValue for this process's readers, at once; the file is written by
    // the suite's own thread, so that the caller never waits for the disk.
    // Writes reach the file in order and the last value of a key wins.
    void setValueInBackground(const QString &key, const QVariant &value);
    // As remove, written as setValueInBackground writes.
    void removeInBackground(const QString &key);
    // Returns once every background write so far is in the file (or kept as
    // unsaved because the file could not be had, as with setValue).
    void waitForWrites();
    // Read, change and write one key under one hold of the file lock, so that
    // a list both processes add to loses no entry: `change` gets the value on
    // disk now (this process's unsaved writes applied) and returns the new one.
    // When the lock cannot be had, the change applies to this process's value
    // and is kept: it is applied again to the value on disk when it is saved
    // later, so what the other process wrote meanwhile stays. A kept change
    // outlives the call, so it must hold copies rather than references, and may
    // be applied to a value it already changed. Returns the value written.
    using Change = std::function<QVariant(const QVariant &current)>;
    QVariant update(const QString &key, const Change &change);

    // Re-reads the file so that the other process's writes become visible. A
    // file that is not a suite is set aside under a dated name (and logged).
    void synchronize();

    // The whole content of a suite file, or nothing when it does not exist or
    // cannot be read as a suite.
    static std::optional<QVariantMap> readFile(const QString &filePath);

private:
    bool write(const QString &key, const QVariant &value);
    // False, with a warning, for a value the file cannot hold (an invalid one is a removal).
    static bool keepable(const QString &key, const QVariant &value);
    // The value as this process reads it, marked for the file; call with m_mutex held.
    void keepUnsaved(const QString &key, const QVariant &value);
    // Puts what is not on disk yet over values read from it; call with m_mutex held.
    void applyUnsaved(QVariantMap &values) const;
    void runWriter();
    // Writes what the background writes left unsaved; call with m_ioMutex held
    // and m_mutex not held, so that readers do not wait for the disk.
    void saveQueued();
    // Writes the unsaved keys under the file lock, then `change` (when given)
    // applied to the values about to be written; call with m_mutex held.
    bool saveUnsaved(int lockWaitMs, const std::function<void(QVariantMap &values)> &change = {});

    QString m_path;
    int m_lockWaitMs;
    // Held for as long as this process reads-and-writes the file, so that its
    // own threads never contend for the file lock. Taken before m_mutex.
    QMutex m_ioMutex;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    // Written here but not yet to the file; an invalid value is a removal.
    QVariantMap m_unsaved;
    // Updates that could not take the lock, in order, applied after m_unsaved.
    struct UnsavedChange {
        quint64 serial;
        QString key;
        Change change;
    };
    QList<UnsavedChange> m_unsavedChanges;
    static void applyChanges(QVariantMap &values, const QList<UnsavedChange> &changes);
    quint64 m_changeSerial = 0;
    // Guarded by m_mutex: a background write waits for the writer thread.
    bool m_writeQueued = false;
    bool m_stopping = false;
    QWaitCondition m_wake;
    std::thread m_writer;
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
