#include "core/defaults_suite.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>

#include "core/shot_file.h"

#include <algorithm>
#include <cmath>

namespace {

// JSON has no kinds for dates and binary data, and writes a double such as
// 190.0 as "190", which reads back as an integer. Those values are stored as
// one-key objects whose key names the kind; a real map that looks like one is
// wrapped in a "$map" object so that it reads back as a map.
const QString kDateTag = QStringLiteral("$date");
const QString kDataTag = QStringLiteral("$data");
const QString kDoubleTag = QStringLiteral("$double");
const QString kMapTag = QStringLiteral("$map");

// A lock older than this belongs to a process that died while writing.
constexpr int kStaleLockMs = 10000;

// How often a write waiting for the other process's lock tries it again.
constexpr int kLockRetryMs = 10;

// A preferences file is small; anything larger is not ours.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

bool isTagged(const QJsonObject &object)
{
    if (object.size() != 1)
        return false;
    const QString key = object.begin().key();
    return key == kDateTag || key == kDataTag || key == kDoubleTag || key == kMapTag;
}

std::optional<QJsonValue> encode(const QVariant &value);

std::optional<QJsonValue> encodeMap(const QVariantMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::optional<QJsonValue> element = encode(it.value());
        if (!element)
            return std::nullopt;
        object.insert(it.key(), *element);
    }
    if (isTagged(object))
        return QJsonObject{{kMapTag, object}};
    return object;
}

std::optional<QJsonValue> encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return encode(QVariant(value.toDouble()));
        return QJsonValue(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d != std::trunc(d))
            return QJsonValue(d);
        return QJsonObject{{kDoubleTag, QString::number(d, 'g', 17)}};
    }
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString &text : value.toStringList())
            array.append(text);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList()) {
            const std::optional<QJsonValue> encoded = encode(element);
            if (!encoded)
                return std::nullopt;
            array.append(*encoded);
        }
        return array;
    }
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap());
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return encodeMap(map);
    }
    default:
        return std::nullopt;
    }
}

QVariant decode(const QJsonValue &value);

QVariantMap decodeMap(const QJsonObject &object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), decode(it.value()));
    return map;
}

QVariant decode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // Qt keeps integers that the text wrote without a fraction apart from doubles.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number;
        return value.toDouble();
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &element : value.toArray())
            list.append(decode(element));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (isTagged(object)) {
            const QString tag = object.begin().key();
            const QJsonValue inner = object.begin().value();
            if (tag == kDateTag)
                return QDateTime::fromString(inner.toString(), Qt::ISODateWithMs);
            if (tag == kDataTag)
                return QByteArray::fromBase64(inner.toString().toLatin1());
            if (tag == kDoubleTag)
                return inner.isString() ? inner.toString().toDouble() : inner.toDouble();
            return decodeMap(inner.toObject());
        }
        return decodeMap(object);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

struct SuiteFile {
    bool exists = false;
    bool readable = false;
    // There and readable, but no suite: not JSON, cut short, or far too large.
    bool damaged = false;
    QVariantMap values;
};

// A file that cannot be opened at all is left alone and reads as unreadable.
SuiteFile readSuiteFile(const QString &path)
{
    SuiteFile result;
    QFile file(path);
    result.exists = file.exists();
    if (!result.exists) {
        result.readable = true;
        return result;
    }
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.readable = true;
    if (file.size() > kMaxFileBytes) {
        result.damaged = true;
        return result;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isObject())
        result.values = decodeMap(document.object());
    else
        result.damaged = true;
    return result;
}

// The damaged file keeps its content under a dated name beside it, where the
// user can still find every folder, rule and project it held.
void setAside(const QString &path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
        + QStringLiteral("-unreadable-") + stamp + QLatin1Char('.') + info.suffix();
    if (const std::optional<QString> moved = shot_file::moveWithoutReplacing(path, aside))
        qWarning("Lumbrix: the settings file %s could not be read; it was kept as %s", qPrintable(path),
                 qPrintable(*moved));
    else
        qWarning("Lumbrix: the settings file %s could not be read nor set aside", qPrintable(path));
}

bool writeSuiteFile(const QString &path, const QVariantMap &values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (const std::optional<QJsonValue> encoded = encode(it.value()))
            object.insert(it.key(), *encoded);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Settings can name private folders and hold rules with personal text.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return file.commit();
}

// QLockFile's own wait doubles its pause between tries up to seconds, so a
// process that takes the lock often, for moments each time (the other process
// adding entries one by one), leaves it a handful of tries that can all miss.
bool lockWithin(QLockFile &lock, int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(std::min<qint64>(kLockRetryMs, std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

// Re-reads the file under its lock, applies `pending` (an invalid value is a
// removal) and `change`, and writes it; gives the values written. Every key
// not pending keeps what is on disk now, which may be newer than `known`,
// what this process read last.
std::optional<QVariantMap> mergeIntoFile(const QString &path, int lockWaitMs, const QVariantMap &pending,
                                         const QVariantMap &known,
                                         const std::function<void(QVariantMap &)> &change = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile fileLock(path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(kStaleLockMs);
    if (!lockWithin(fileLock, lockWaitMs))
        return std::nullopt;
    const SuiteFile file = readSuiteFile(path);
    if (!file.readable)
        return std::nullopt;
    QVariantMap onDisk = file.values;
    if (file.damaged) {
        setAside(path);
        // What this process read last is the best there is.
        onDisk = known;
    }
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        if (it.value().isValid())
            onDisk.insert(it.key(), it.value());
        else
            onDisk.remove(it.key());
    }
    if (change)
        change(onDisk);
    if (!writeSuiteFile(path, onDisk)) {
        qWarning("Lumbrix: could not write settings file %s", qPrintable(path));
        return std::nullopt;
    }
    return onDisk;
}

// Gives what `change` made of the key; a value the file cannot hold leaves the key as it was.
QVariant applyChange(QVariantMap &values, const QString &key, const DefaultsSuite::Change &change)
{
    QVariant result = change(values.value(key));
    if (result.isValid() && !encode(result))
        result = values.value(key);
    if (result.isValid())
        values.insert(key, result);
    else
        values.remove(key);
    return result;
}

} // namespace

DefaultsSuite::DefaultsSuite(QString filePath, int lockWaitMs)
    : m_path(std::move(filePath)), m_lockWaitMs(lockWaitMs)
{
    synchronize();
}

QVariant DefaultsSuite::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool DefaultsSuite::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QStringList DefaultsSuite::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

QVariantMap DefaultsSuite::values() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

bool DefaultsSuite::keepable(const QString &key, const QVariant &value)
{
    if (value.isValid() && !encode(value)) {
        qWarning("Lumbrix: a value of type %s cannot be kept in the settings (key %s)", value.typeName(),
                 qPrintable(key));
        return false;
    }
    return true;
}

void DefaultsSuite::keepUnsaved(const QString &key, const QVariant &value)
{
    m_unsaved.insert(key, value);
    // The value replaces whatever a kept change would have made of the key.
    m_unsavedChanges.removeIf([&](const UnsavedChange &kept) { return kept.key == key; });
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
}

void DefaultsSuite::applyChanges(QVariantMap &values, const QList<UnsavedChange> &changes)
{
    for (const UnsavedChange &kept : changes)
        applyChange(values, kept.key, kept.change);
}

void DefaultsSuite::applyUnsaved(QVariantMap &values) const
{
    for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it) {
        if (it.value().isValid())
            values.insert(it.key(), it.value());
        else
            values.remove(it.key());
    }
    applyChanges(values, m_unsavedChanges);
}

void DefaultsSuite::setValue(const QString &key, const QVariant &value)
{
    if (!keepable(key, value))
        return;
    write(key, value);
}

void DefaultsSuite::remove(const QString &key)
{
    write(key, QVariant());
}

bool DefaultsSuite::write(const QString &key, const QVariant &value)
{
    QMutexLocker io(&m_ioMutex);
    QMutexLocker lock(&m_mutex);
    keepUnsaved(key, value);
    if (!saveUnsaved(m_lockWaitMs)) {
        qWarning("Lumbrix: settings file %s is locked or unreadable; %s is kept and saved later", qPrintable(m_path),
                 qPrintable(key));
        return false;
    }
    return true;
}

QVariant DefaultsSuite::update(const QString &key, const Change &change)
{
    QMutexLocker io(&m_ioMutex);
    QMutexLocker lock(&m_mutex);
    QVariant result;
    if (saveUnsaved(m_lockWaitMs, [&](QVariantMap &values) { result = applyChange(values, key, change); }))
        return result;
    // Keeping the value would, once saved, put this process's list over the
    // entries the other process adds meanwhile: the change is kept instead.
    m_unsavedChanges.append({++m_changeSerial, key, change});
    result = applyChange(m_values, key, change);
    qWarning("Lumbrix: settings file %s is locked or unreadable; %s is kept and saved later", qPrintable(m_path),
             qPrintable(key));
    return result;
}

bool DefaultsSuite::saveUnsaved(int lockWaitMs, const std::function<void(QVariantMap &)> &change)
{
    const auto keptThenChange = [&](QVariantMap &values) {
        applyChanges(values, m_unsavedChanges);
        if (change)
            change(values);
    };
    const std::optional<QVariantMap> written = mergeIntoFile(m_path, lockWaitMs, m_unsaved, m_values, keptThenChange);
    if (!written)
        return false;
    m_unsaved.clear();
    m_unsavedChanges.clear();
    m_values = *written;
    return true;
}

void DefaultsSuite::setValueInBackground(const QString &key, const QVariant &value)
{
    if (!keepable(key, value))
        return;
    QMutexLocker lock(&m_mutex);
    keepUnsaved(key, value);
    m_writeQueued = true;
    if (!m_writer.joinable())
        m_writer = std::thread([this] { runWriter(); });
    m_wake.wakeOne();
}

void DefaultsSuite::removeInBackground(const QString &key)
{
    setValueInBackground(key, QVariant());
}

void DefaultsSuite::runWriter()
{
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            while (!m_writeQueued && !m_stopping)
                m_wake.wait(&m_mutex);
            if (!m_writeQueued)
                return;
        }
        QMutexLocker io(&m_ioMutex);
        saveQueued();
    }
}

void DefaultsSuite::saveQueued()
{
    QVariantMap pending;
    QList<UnsavedChange> changes;
    QVariantMap known;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_writeQueued)
            return;
        m_writeQueued = false;
        pending = m_unsaved;
        changes = m_unsavedChanges;
        known = m_values;
    }
    if (pending.isEmpty() && changes.isEmpty())
        return;
    const std::optional<QVariantMap> written = mergeIntoFile(
        m_path, m_lockWaitMs, pending, known, [&](QVariantMap &values) { applyChanges(values, changes); });
    QMutexLocker lock(&m_mutex);
    if (!written) {
        qWarning("Lumbrix: settings file %s is locked or unreadable; the last settings are kept and saved later",
                 qPrintable(m_path));
        return;
    }
    // A key set again while the file was being written stays unsaved, and
    // queued: the writer comes round for it.
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        const auto unsaved = m_unsaved.constFind(it.key());
        if (unsaved != m_unsaved.constEnd() && unsaved.value() == it.value())
            m_unsaved.remove(it.key());
    }
    if (!changes.isEmpty()) {
        const quint64 lastSaved = changes.last().serial;
        m_unsavedChanges.removeIf([&](const UnsavedChange &kept) { return kept.serial <= lastSaved; });
    }
    m_values = *written;
    applyUnsaved(m_values);
}

void DefaultsSuite::waitForWrites()
{
    // Any write the writer is busy with ends before the lock is had; what is
    // still queued is written here rather than waiting for the writer's turn.
    QMutexLocker io(&m_ioMutex);
    {
        // A write that found the file locked is tried once more, waiting for
        // the lock: the last value must not stay in this process only.
        QMutexLocker lock(&m_mutex);
        if (!m_unsaved.isEmpty() || !m_unsavedChanges.isEmpty())
            m_writeQueued = true;
    }
    saveQueued();
}

DefaultsSuite::~DefaultsSuite()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    if (m_writer.joinable())
        m_writer.join();
    waitForWrites();
}

void DefaultsSuite::synchronize()
{
    // While the writer thread has the file, reading it is enough: the writer
    // saves what is unsaved, and polling must not wait for its disk.
    const bool haveFile = m_ioMutex.tryLock();
    const auto releaseFile = qScopeGuard([&] {
        if (haveFile)
            m_ioMutex.unlock();
    });
    QMutexLocker lock(&m_mutex);
    const SuiteFile file = readSuiteFile(m_path);
    if (!file.readable)
        return;
    // A damaged file is set aside and replaced by what this process holds; a
    // write that could not take the lock is tried again. Neither waits for the
    // lock: the next synchronisation tries again. Background writes are left
    // to the writer thread.
    if (file.damaged || ((!m_unsaved.isEmpty() || !m_unsavedChanges.isEmpty()) && !m_writeQueued)) {
        if ((haveFile && !m_writeQueued && saveUnsaved(0)) || file.damaged)
            return;
    }
    m_values = file.values;
    // Not saved yet, so not on disk: reading must not undo it.
    applyUnsaved(m_values);
}

std::optional<QVariantMap> DefaultsSuite::readFile(const QString &filePath)
{
    const SuiteFile file = readSuiteFile(filePath);
    if (!file.exists || !file.readable)
        return std::nullopt;
    return file.values;
}

namespace defaults_value {

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<bool> asBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A stored 0 or 1 reads as a Boolean; any other number does not.
    if (isNumber(value)) {
        const double d = value.toDouble();
        if (d == 0 || d == 1)
            return d == 1;
    }
    return std::nullopt;
}

std::optional<double> asDouble(const QVariant &value)
{
    if (isNumber(value))
        return value.toDouble();
    return std::nullopt;
}

std::optional<qint64> asInteger(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    return value.toLongLong();
}

std::optional<QString> asText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<QStringList> asTextList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

std::optional<QByteArray> asData(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

} // namespace defaults_value
