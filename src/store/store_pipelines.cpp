// The three background analysis pipelines (text, hashes, barcodes) and the
// user's automation rules. Recognition, detection and hashing run on worker
// threads. Where the process keeps a window responsive, the batches are read
// and the results written on the store's writing worker too: a read of the
// pending rows walks the catalogue, and a write may wait for a scan's lock.
#include "store/store.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>

#include "core/automation_rule.h"
#include "core/content_group.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/shot_file.h"
#include "core/texts.h"
#include "platform/background_priority.h"
#include "store/catalogue_writes.h"
#include "store/file_reach.h"
#include "store/main_thread_task.h"

namespace {

constexpr int ocrBatchSize = 200;
constexpr int hashBatchSize = 400;
constexpr int codesBatchSize = 400;

struct Recognised {
    bool unavailable = false;
    // The file as the reading began.
    std::optional<shot_file::Version> read;
    QString text;
    QStringList codes;
    QStringList kinds;
};

QString trimmedCondition(const QString &text)
{
    return text.trimmed();
}

bool ruleMatches(const AutomationRule &rule, const Shot &shot)
{
    const QString text = trimmedCondition(rule.containsText);
    const QString source = trimmedCondition(rule.source);
    if (text.isEmpty() && source.isEmpty())
        return false;
    if (!text.isEmpty()
        && !(shot.ocr + QLatin1Char('\n') + shot.name).contains(text, Qt::CaseInsensitive))
        return false;
    if (!source.isEmpty()) {
        const ContentGroup group = ContentGroup::forShot(shot);
        const QString title = group.kind == ContentGroup::Kind::app ? group.title : QString();
        if (!title.contains(source, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

// Text recognition ------------------------------------------------------------

void Store::startOCR()
{
    if (!m_settings->runOCR() || m_ocrTask || m_ocrReading)
        return;
    m_ocrReading = true;
    readPending(&Database::pendingOCR, ocrBatchSize, m_outOfReach, [this](const QList<Shot> &batch) {
        m_ocrReading = false;
        setOcrRemaining(int(batch.size()));
        if (batch.isEmpty() && m_ocrFirst.isEmpty())
            return;
        auto run = std::make_shared<OcrRun>();
        run->batch = batch;
        m_ocrTask = MainThreadTask::start(this, 0, [this, run] { readMoreText(run); });
    });
}

void Store::followRecognitionSwitch()
{
    // Both processes would otherwise read the same shots at once.
    connect(m_settings.get(), &Settings::runOCRChanged, this, [this] {
        if (m_settings->runOCR() && !m_followingOtherProcess)
            startOCR();
    });
}

void Store::recognizeFirst(const Shot &shot)
{
    m_ocrFirst.removeIf([&](const Shot &queued) { return queued.id == shot.id; });
    m_ocrFirst.append(shot);
    // A running batch takes it before its next shot; else a batch starts.
    startOCR();
}

int Store::textReaders()
{
    // Each reading holds an engine and a decoded screenshot, tens of
    // megabytes: a few keep the cores busy, and one core is left to the
    // desktop. Two at least, so that a shot that takes long to read holds
    // up no other.
    return std::clamp(QThread::idealThreadCount() - 1, 2, 4);
}

void Store::readMoreText(const std::shared_ptr<OcrRun> &run)
{
    QList<Shot> &batch = run->batch;
    if (!m_ocrFirst.isEmpty()) {
        // The newest first; each only once in what is left of the batch, and
        // not again while it is read.
        for (const Shot &first : std::as_const(m_ocrFirst)) {
            const auto rest = std::remove_if(batch.begin() + run->next, batch.end(),
                                             [&](const Shot &queued) { return queued.id == first.id; });
            batch.erase(rest, batch.end());
            if (!run->reading.contains(first.id))
                batch.insert(run->next, first);
        }
        m_ocrFirst.clear();
        setOcrRemaining(int(batch.size() - run->next) + int(run->reading.size()) + run->writing);
    }
    if (!m_recognitionPool) {
        m_recognitionPool = new QThreadPool(this);
        m_recognitionPool->setMaxThreadCount(textReaders());
    }
    FileReach reach(watchedRoots(), m_volumes.absent(watchedRoots()));
    while (!run->unavailable && run->reading.size() < m_recognitionPool->maxThreadCount()
           && run->next < batch.size()) {
        const Shot queued = batch.at(run->next++);
        // The batch was read a while ago: a shot filed, renamed or removed
        // since is left for a later batch, which reads it afresh.
        const std::optional<Shot> row = m_db->shot(queued.id);
        if (!row || row->path != queued.path || row->ocrDone) {
            countDownOCR();
            continue;
        }
        switch (reach.state(row->path)) {
        case FileReach::State::present:
            readText(run, row->id, row->path);
            continue;
        case FileReach::State::gone:
            // Nothing to read: recognised as empty; its codes stay pending.
            writeResults([id = queued.id, path = queued.path](Database &db) {
                db.transactionAt(id, path, [&] { return db.setOCR(id, QString(), {}); });
            });
            countDownOCR();
            continue;
        case FileReach::State::unreachable:
            // Out of reach (unmounted): left pending for a later run.
            m_outOfReach.insert(queued.id);
            countDownOCR();
            continue;
        }
    }
    if (run->ending || !run->reading.isEmpty() || run->writing > 0
        || (!run->unavailable && run->next < batch.size()))
        return;
    run->ending = true;
    // After the batch's last write.
    writeResults([](Database &) {}, [this, readAll = !run->unavailable] { finishOCRBatch(readAll); });
}

void Store::readText(const std::shared_ptr<OcrRun> &run, qint64 id, const QString &path)
{
    run->reading.insert(id);
    const Analysers analysers = m_deps.analysers;
    whenFinished(QtConcurrent::run(m_recognitionPool, [analysers, path] {
        // The desktop comes first: a backlog of thousands keeps these
        // threads busy for a long while.
        background_priority::lowerThisThread();
        Recognised result;
        result.read = shot_file::version(path);
        if (analysers.recognizeText) {
            const std::optional<QString> text = analysers.recognizeText(path);
            if (!text) {
                result.unavailable = true;
                return result;
            }
            result.text = *text;
        }
        if (analysers.barcodes)
            result.codes = analysers.barcodes(path);
        if (analysers.sensitiveKinds)
            result.kinds = analysers.sensitiveKinds(result.text + QLatin1Char('\n')
                                                    + result.codes.join(QLatin1Char('\n')));
        return result;
    }), this, [this, run, id, path](QFuture<Recognised> finished) {
        const Recognised result = finished.result();
        run->reading.remove(id);
        if (result.unavailable) {
            // Nothing can be read: the shot and the rest stay pending, and
            // batches stop chaining until the next scan tries again.
            if (!run->unavailable)
                setStatus(texts::textRecognitionUnavailable());
            run->unavailable = true;
            readMoreText(run);
            return;
        }
        // A shot filed or renamed while it was read stays pending: the next
        // batch reads it at its new path. A file replaced while it was read
        // (a sync bringing a newer copy) is read again: what was read is the
        // older copy's, and would stand once the row was reset for the new one.
        ++run->writing;
        auto replaced = std::make_shared<bool>(false);
        writeResults(
            [id, path, result, replaced](Database &db) {
                db.transactionAt(id, path, [&] {
                    if (shot_file::version(path) != result.read) {
                        *replaced = true;
                        return false;
                    }
                    return db.setOCR(id, result.text, result.kinds) && db.setCodes(id, result.codes);
                });
            },
            [this, run, id, path, replaced] {
                --run->writing;
                if (*replaced) {
                    Shot again;
                    again.id = id;
                    again.path = path;
                    run->batch.insert(run->next, again);
                } else {
                    countDownOCR();
                }
                readMoreText(run);
            });
        // The freed reader takes the next shot while the result is written.
        readMoreText(run);
    });
}

void Store::finishOCRBatch(bool readAll)
{
    m_ocrTask.reset();
    setOcrRemaining(0);
    // The rules read the text just recognised: they follow the reload.
    m_rulesAfterReload = true;
    reloadInBackground();
    if (readAll)
        chainBatch(&Database::pendingOCR, m_outOfReach, m_ocrReading, &Store::startOCR);
}

void Store::countDownOCR()
{
    setOcrRemaining(std::max(0, m_ocrRemaining - 1));
}

// Perceptual hashes -----------------------------------------------------------

void Store::startHashing()
{
    if (m_hashTask || m_hashReading)
        return;
    m_hashReading = true;
    readPending(&Database::pendingHash, hashBatchSize, m_hashFailures, [this](const QList<Shot> &batch) {
        m_hashReading = false;
        if (batch.isEmpty())
            return;
        m_hashTask = MainThreadTask::start(this, 0, [this, batch] {
            QList<Shot> live;
            if (m_deps.scanInBackground) {
                // Read a turn ago on the worker; a row that moved since is
                // not written (see below).
                live = batch;
            } else {
                for (const Shot &queued : batch) {
                    const std::optional<Shot> row = m_db->shot(queued.id);
                    if (row && row->path == queued.path && row->phash == 0)
                        live << *row;
                }
            }
            const auto hash = m_deps.analysers.perceptualHash;
            // One batch on all cores; the results come back in batch order.
            whenFinished(QtConcurrent::mapped(live, std::function<qint64(const Shot &)>([hash](const Shot &shot) {
                return hash ? qint64(hash(shot.path)) : qint64(0);
            })), this, [this, live](QFuture<qint64> done) {
                const QList<qint64> hashes = done.results();
                QList<std::pair<qint64, QString>> rows;
                QList<qint64> values;
                auto settled = std::make_shared<std::atomic<int>>(0);
                for (qsizetype i = 0; i < live.size(); ++i) {
                    if (hashes.at(i) == 0) {
                        m_hashFailures.insert(live.at(i).id); // unreadable: not retried by this process
                        ++*settled;
                        continue;
                    }
                    rows.append({live.at(i).id, live.at(i).path});
                    values.append(hashes.at(i));
                }
                QList<qsizetype> order(rows.size());
                std::iota(order.begin(), order.end(), 0);
                writeResults(
                    [rows, values, order, settled](Database &db) {
                        catalogue_writes::inChunks(db, order, [&](qsizetype i) {
                            if (db.transactionAt(rows.at(i).first, rows.at(i).second,
                                                 [&] { return db.setHash(rows.at(i).first, values.at(i)); }))
                                ++*settled;
                        });
                    },
                    [this, settled] {
                        m_hashTask.reset();
                        reloadInBackground();
                        if (*settled > 0)
                            chainBatch(&Database::pendingHash, m_hashFailures, m_hashReading, &Store::startHashing);
                    });
            });
        });
    });
}

// Barcodes --------------------------------------------------------------------

void Store::startCodes()
{
    if (m_codesTask || m_codesReading)
        return;
    m_codesReading = true;
    readPending(&Database::pendingCodes, codesBatchSize, m_outOfReach, [this](const QList<Shot> &batch) {
        m_codesReading = false;
        if (batch.isEmpty())
            return;
        m_codesTask = MainThreadTask::start(this, 0, [this, batch] {
            readCodesNext(batch, 0, std::make_shared<std::atomic<int>>(0));
        });
    });
}

void Store::readCodesNext(const QList<Shot> &batch, qsizetype index,
                          const std::shared_ptr<std::atomic<int>> &settled)
{
    FileReach reach(watchedRoots(), m_volumes.absent(watchedRoots()));
    for (; index < batch.size(); ++index) {
        const Shot &queued = batch.at(index);
        const std::optional<Shot> row = m_db->shot(queued.id);
        if (!row || row->path != queued.path)
            continue;
        switch (reach.state(row->path)) {
        case FileReach::State::present: {
            const auto barcodes = m_deps.analysers.barcodes;
            const QString path = row->path;
            const qint64 id = row->id;
            whenFinished(QtConcurrent::run([barcodes, path] { return barcodes ? barcodes(path) : QStringList(); }),
                         this, [this, batch, index, id, path, settled](QFuture<QStringList> finished) {
                    const QStringList codes = finished.result();
                    writeResults(
                        [id, path, codes, settled](Database &db) {
                            if (db.transactionAt(id, path, [&] { return db.setCodes(id, codes); }))
                                ++*settled;
                        },
                        [this, batch, index, settled] { readCodesNext(batch, index + 1, settled); });
                });
            return;
        }
        case FileReach::State::gone:
            writeResults([id = queued.id, path = queued.path, settled](Database &db) {
                if (db.transactionAt(id, path, [&] { return db.setCodes(id, {}); }))
                    ++*settled;
            });
            continue;
        case FileReach::State::unreachable:
            m_outOfReach.insert(queued.id);
            ++*settled;
            continue;
        }
    }
    writeResults([](Database &) {}, [this, settled] {
        m_codesTask.reset();
        reloadInBackground();
        if (*settled > 0)
            chainBatch(&Database::pendingCodes, m_outOfReach, m_codesReading, &Store::startCodes);
    });
}

// Reads and writes of the pipelines -------------------------------------------

void Store::chainBatch(QList<Shot> (Database::*query)(int), const QSet<qint64> &skip, bool &reading,
                       void (Store::*start)())
{
    // Not a batch yet: `start` reads one once it runs.
    reading = true;
    readPending(query, 1, skip, [this, &reading, start](const QList<Shot> &more) {
        reading = false;
        if (!more.isEmpty())
            (this->*start)();
    });
}

void Store::readPending(QList<Shot> (Database::*query)(int), int limit, const QSet<qint64> &skip,
                        std::function<void(const QList<Shot> &)> then)
{
    if (!m_deps.scanInBackground) {
        then(pendingBatch(query, limit, skip));
        return;
    }
    // On the writing worker: the read follows the results written before it.
    auto rows = std::make_shared<QList<Shot>>();
    writeInBackground(
        [rows, query, limit, skip](Database &db) {
            *rows = (db.*query)(limit + int(skip.size()));
            rows->removeIf([&](const Shot &shot) { return skip.contains(shot.id); });
            if (rows->size() > limit)
                rows->resize(limit);
        },
        [rows, then = std::move(then)] { then(*rows); });
}

void Store::writeResults(std::function<void(Database &)> work, std::function<void()> done)
{
    if (!m_deps.scanInBackground) {
        work(*m_db);
        if (done)
            done();
        return;
    }
    writeInBackground(std::move(work), done ? std::move(done) : [] {});
}

// Automation rules ------------------------------------------------------------

// What the rules would do to the shots: worked out from a list of shots
// alone, so that a pass over the whole library can run on a worker.
struct Store::RulePlan {
    // Only the tags the rules add are kept here: they are added to the row's
    // tags as they are at the time of the write, not to this process's copy.
    struct TagWrite {
        qint64 id;
        QStringList added;
    };
    QList<TagWrite> tagWrites;
    QList<qint64> favourites;
    QSet<qint64> toFile;
    // Projects that matching rules assign, in the order they were met.
    QStringList projects;
    bool changed = false;

    // With `texts`, the shots' texts are read from it: the rules read the
    // whole text, and a library of headlines does not hold it.
    static RulePlan of(const QList<AutomationRule> &rules, const QList<Shot> &targets, Database *texts = nullptr)
    {
        RulePlan plan;
        // Only a rule with a text or a source reads the text (a source through the group).
        const auto readsText = [](const AutomationRule &rule) {
            return rule.enabled
                && !(trimmedCondition(rule.containsText).isEmpty() && trimmedCondition(rule.source).isEmpty());
        };
        if (std::none_of(rules.cbegin(), rules.cend(), readsText))
            texts = nullptr;
        for (const Shot &kept : targets) {
            const Shot shot = texts ? wholeTextFrom(*texts, kept) : kept;
            QStringList added;
            auto add = [&](const QString &tag) {
                if (!shot.tags.contains(tag) && !added.contains(tag)) {
                    added << tag;
                    plan.changed = true;
                }
            };
            for (const AutomationRule &rule : rules) {
                if (!rule.enabled || !ruleMatches(rule, shot))
                    continue;
                const QString tag = rule.tag.trimmed();
                if (!tag.isEmpty())
                    add(tag);
                const QString project = rule.project.trimmed();
                if (!project.isEmpty()) {
                    add(QStringLiteral("project:") + project);
                    if (!plan.projects.contains(project))
                        plan.projects << project;
                }
                if (rule.favorite && !shot.favorite && !plan.favourites.contains(shot.id)) {
                    plan.favourites << shot.id;
                    plan.changed = true;
                }
                if (rule.fileToLibrary && !shot.filed)
                    plan.toFile.insert(shot.id);
            }
            if (!added.isEmpty())
                plan.tagWrites.append({shot.id, added});
        }
        return plan;
    }
};

void Store::applyAutomationRules(const std::optional<QList<Shot>> &shots)
{
    const QList<AutomationRule> rules = m_settings->automationRules();
    if (rules.isEmpty())
        return;
    carryOut(RulePlan::of(rules, shots ? *shots : m_library->shots(), m_headlinesOnly ? m_db.get() : nullptr), false);
}

void Store::applyAutomationRulesInBackground()
{
    const QList<AutomationRule> rules = m_settings->automationRules();
    if (rules.isEmpty())
        return;
    // The published snapshot is only read while the worker holds it.
    const LibrarySnapshot *lent = m_library.get();
    lendToWorker(lent, 1);
    auto plan = [rules, library = m_library, path = m_cataloguePath, headlines = m_headlinesOnly] {
        // A connection of its own: the store's is the main thread's.
        const std::unique_ptr<Database> texts = headlines ? Database::openReader(path) : nullptr;
        return RulePlan::of(rules, library->shots(), texts.get());
    };
    whenFinished(QtConcurrent::run(std::move(plan)),
                 this, [this, lent](QFuture<RulePlan> finished) {
            const RulePlan plan = finished.result();
            lendToWorker(lent, -1);
            refreshPending();
            carryOut(plan, true);
        });
}

void Store::carryOut(const RulePlan &plan, bool inBackground)
{
    for (const QString &project : plan.projects) {
        if (!m_settings->projects().contains(project)) {
            // The other process may change the list at the same time.
            m_settings->changeProjects([project](QStringList projects) {
                if (!projects.contains(project))
                    projects << project;
                return projects;
            });
        }
    }
    auto write = [tagWrites = plan.tagWrites, favourites = plan.favourites](Database &db) {
        catalogue_writes::inChunks(db, tagWrites, [&](const RulePlan::TagWrite &write) {
            db.changeTags(write.id, [&](QStringList tags) {
                for (const QString &tag : write.added)
                    tags = shot_text::withTag(std::move(tags), tag);
                return tags;
            });
        });
        catalogue_writes::inChunks(db, favourites, [&](qint64 id) { db.setFavorite(id, true); });
    };
    auto written = [this, plan, inBackground] {
        const QString appliedRules = QStringLiteral("Applied automatic rules");
        if (plan.changed || !plan.toFile.isEmpty()) {
            QList<qint64> touched = plan.favourites;
            const QSet<qint64> favourites(plan.favourites.begin(), plan.favourites.end());
            for (const RulePlan::TagWrite &write : plan.tagWrites) {
                if (!favourites.contains(write.id))
                    touched << write.id;
            }
            // Many changed shots are read again on a worker after a pass over
            // the whole library.
            if (inBackground && touched.size() > 64)
                reloadInBackground();
            else
                refreshShots(touched);
        }
        if (!plan.toFile.isEmpty()) {
            QList<Shot> filing;
            for (const Shot &shot : m_library->shots()) {
                if (plan.toFile.contains(shot.id) && !shot.filed)
                    filing << shot;
            }
            // The rules' message below stands for the filing's, but does not
            // hide a shot that could not be filed.
            file(filing, plan.changed ? appliedRules : QString());
        }
        if (plan.changed)
            setStatus(appliedRules);
    };
    // A pass over the whole library may write thousands of rows.
    if (inBackground && (!plan.tagWrites.isEmpty() || !plan.favourites.isEmpty())) {
        writeResults(std::move(write), std::move(written));
    } else {
        write(*m_db);
        written();
    }
}
