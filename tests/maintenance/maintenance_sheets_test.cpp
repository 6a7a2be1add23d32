// The maintenance sheets opened by their store flags on a small library with
// real files: what they list, what they act on, and what reaches the
// freedesktop Trash of a temporary home.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <cstdlib>

#include "core/settings.h"
#include "core/shot_file.h"
#include "gallery/gallery_view.h"
#include "gallery/window_sheets.h"
#include "maintenance/cleanup_sheet.h"
#include "maintenance/duplicates_sheet.h"
#include "maintenance/maintenance_sheets.h"
#include "maintenance/purge_sheet.h"
#include "maintenance/shot_table_model.h"
#include "maintenance/shrink_sheet.h"
#include "platform/desktop_services.h"
#include "support/look_alike_shots.h"
#include "store/store_fixture.h"
#include "support/event_wait.h"

using namespace store_testing;
using testing_support::waitFor;

namespace {

constexpr TimeStamp day = 86400;
constexpr qint64 hashA = 0x0f0f0f0f0f0f0f0fLL;

// CRC of a PNG chunk (type and data), so that decoders accept what we write.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xff);
    return bytes;
}

QByteArray screenshotPNG(int seed);

// Pictures that do not look alike: 0 is screenshotPNG's, 1 to 3 terminals
// and pages of different text; 4 is a re-encoded copy of 1.
QByteArray picturePNG(int picture)
{
    using namespace testing_support::shots;
    if (picture == 0)
        return screenshotPNG(0);
    const QImage images[] = {terminal(session, false), terminal(header, true), page("Carrier", carrier, false),
                             jpegCopy(terminal(session, false), 70)};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    images[(picture - 1) % 4].save(&buffer, "PNG");
    return bytes;
}

// A screenshot-like PNG: flat colours and a few lines of text.
QByteArray screenshotPNG(int seed)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.fillRect(0, 0, 640, 28, QColor(222, 222, 222));
    painter.fillRect(12, 40, 160, 348, QColor(235, 238, 245));
    painter.setPen(Qt::black);
    for (int line = 0; line * 18 + 60 < 400; ++line)
        painter.drawText(190, 60 + line * 18, QStringLiteral("Line %1 of shot %2, invoice %3, total %4.50")
                                                  .arg(line).arg(seed).arg(seed * 31).arg(line * 7));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same PNG announcing two frames, as an animated PNG does.
QByteArray animatedPNG()
{
    const QByteArray png = screenshotPNG(7);
    const qsizetype afterHeader = 8 + 8 + 13 + 4; // signature, IHDR chunk
    const QByteArray body = QByteArray("acTL") + bigEndian(2) + bigEndian(0);
    const QByteArray chunk = bigEndian(8) + body + bigEndian(crc32(body));
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// A GIF of 1 × 1 pixel with `frames` images in it.
QByteArray gif(int frames)
{
    QByteArray bytes = QByteArray("GIF89a") + QByteArray::fromHex("01000100800000000000ffffff");
    for (int i = 0; i < frames; ++i)
        bytes += QByteArray::fromHex("2c000000000100010000") + QByteArray::fromHex("0202440100");
    return bytes + QByteArray::fromHex("3b");
}

class MaintenanceSheetsTest : public StoreTest {
protected:
    std::unique_ptr<Store> store;
    QWidget window;
    std::unique_ptr<WindowSheets> sheets;

    void SetUp() override
    {
        StoreDependencies deps = dependencies();
        deps.trash = std::make_shared<desktop::LinuxTrash>();
        store = std::make_unique<Store>(deps);
        store->setFilter(Filter::all());
        window.resize(900, 700);
        window.show();
        sheets = std::make_unique<WindowSheets>(*store, &window);
        maintenance_sheets::install(*sheets, *store);
    }
    void TearDown() override
    {
        sheets.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    struct File {
        QString name;
        TimeStamp age = 0;
        bool filed = true;
        QByteArray bytes = "image";
        qint64 phash = 0;
        bool favorite = false;
        bool ocrDone = false;
        // A hashed file starts with this picture (see picturePNG), so that
        // shots of one picture are confirmed alike; the catalogued size
        // stays that of `bytes`.
        int picture = 0;
    };

    // Writes the file into the library folder and catalogues it.
    qint64 add(const File &file)
    {
        Shot shot;
        shot.path = QDir(home.library()).filePath(file.name);
        shot.name = file.name;
        shot.date = env.now - file.age;
        shot.added = shot.date;
        shot.filed = file.filed;
        shot.bytes = file.bytes.size();
        // A PNG reader stops at the picture's end: what follows is left unread.
        EXPECT_TRUE(testing_support::writeFile(shot.path, file.phash ? picturePNG(file.picture) + file.bytes
                                                                     : file.bytes));
        const qint64 id = store->database().insert(shot);
        if (file.phash)
            store->database().setHash(id, file.phash);
        if (file.favorite)
            store->database().setFavorite(id, true);
        if (file.ocrDone)
            store->database().setOCR(id, QString(), {});
        return id;
    }

    template <typename Sheet>
    Sheet *open(void (Store::*raise)(bool))
    {
        store->reload();
        (store.get()->*raise)(true);
        EXPECT_TRUE(waitFor([&] { return sheets->currentDialog() != nullptr; }));
        auto *sheet = qobject_cast<Sheet *>(sheets->currentDialog());
        EXPECT_TRUE(sheet);
        if (!sheet)
            return nullptr;
        EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
        EXPECT_TRUE(waitFor([&] { return sheet->hasList(); }));
        return sheet;
    }

    // Waits for the list worked out after a change.
    static void nextList(MaintenanceSheet *sheet)
    {
        bool shown = false;
        // Let go of when this returns: the sheet outlives it.
        const QMetaObject::Connection connection =
            QObject::connect(sheet, &MaintenanceSheet::listShown, sheet, [&] { shown = true; });
        EXPECT_TRUE(waitFor([&] { return shown; }));
        QObject::disconnect(connection);
    }

    QString trashed(const QString &name) const { return home.dataHome() + "/Trash/files/" + name; }
    QStringList inTrash() const
    {
        QStringList names = QDir(home.dataHome() + "/Trash/files").entryList(QDir::Files);
        names.sort();
        return names;
    }
    QStringList hiddenCopies() const
    {
        return QDir(home.library()).entryList({QStringLiteral(".lumbrix-shrink-*")}, QDir::Files | QDir::Hidden);
    }
};

// What a sheet shows the moment it appears.
class AtShow : public QObject {
public:
    bool seen = false;
    bool hadList = true;
    bool actionEnabled = true;
    bool cancelEnabled = true;
    QString summary = QStringLiteral("unseen");

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !seen) {
            const auto *sheet = static_cast<MaintenanceSheet *>(watched);
            seen = true;
            hadList = sheet->hasList();
            actionEnabled = sheet->actionButton()->isEnabled();
            cancelEnabled = sheet->cancelButton()->isEnabled();
            summary = sheet->summaryLabel()->text();
        }
        return false;
    }
};

QStringList names(const ShotTableModel &model)
{
    QStringList result;
    for (const ShotTableModel::Row &row : model.rows())
        result.append(row.name);
    return result;
}

} // namespace

TEST_F(MaintenanceSheetsTest, ButtonsWaitForTheFirstList)
{
    add({"old.png", 100 * day});
    store->reload();
    PurgeSheet sheet(*store, &window);
    EXPECT_FALSE(sheet.hasList());
    EXPECT_FALSE(sheet.actionButton()->isEnabled());
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    EXPECT_FALSE(sheet.cancelButton()->autoDefault());
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return sheet.hasList(); }));
    EXPECT_TRUE(sheet.actionButton()->isEnabled());
    EXPECT_TRUE(inTrash().isEmpty());
}

TEST_F(MaintenanceSheetsTest, CleanupTrashesOnlySuggestionsStillSelectedAndStillSuggested)
{
    add({"fresh.png", 60});
    add({"old inbox.png", 40 * day, false});
    const qint64 turnsFavourite = add({"old too.png", 50 * day, false});
    add({"kept favourite.png", 60 * day, false, "x", 0, true});
    add({"small.png", 8 * day, true, "tiny", 0, false, true});
    auto *sheet = open<CleanupSheet>(&Store::setShowCleanup);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(names(*sheet->model()), (QStringList{"small.png", "old inbox.png", "old too.png"}));
    EXPECT_EQ(sheet->summaryLabel()->text(), "3 selected");

    // The user leaves out the small capture.
    QTableView *table = sheet->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(sheet->model()->index(0, 0)).center());
    EXPECT_EQ(sheet->summaryLabel()->text(), "2 selected");

    // A rule makes a selected shot a favourite while the sheet is open: it
    // leaves the list, the selection and the count.
    store->database().setFavorite(turnsFavourite, true);
    store->reload();
    nextList(sheet);
    EXPECT_EQ(names(*sheet->model()), (QStringList{"small.png", "old inbox.png"}));
    EXPECT_EQ(sheet->summaryLabel()->text(), "1 selected");

    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(trashed("old inbox.png")); }));
    EXPECT_TRUE(waitFor([&] { return store->shots().size() == 4; }));
    EXPECT_EQ(inTrash(), QStringList{"old inbox.png"});
    EXPECT_FALSE(store->showCleanup());
}

TEST_F(MaintenanceSheetsTest, CleanupWithNothingToSuggest)
{
    add({"fresh.png", 60});
    auto *sheet = open<CleanupSheet>(&Store::setShowCleanup);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->emptyState()->title(), "Everything Looks Tidy");
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_EQ(sheet->summaryLabel()->text(), "0 selected");
    EXPECT_FALSE(sheet->actionButton()->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
    EXPECT_FALSE(store->showCleanup());
}

TEST_F(MaintenanceSheetsTest, PurgeTrashesWhatIsOlderThanTheChosenAge)
{
    add({"a year old.png", 400 * day, true});
    add({"100 days.png", 100 * day, false});
    add({"favourite.png", 500 * day, true, "x", 0, true});
    add({"recent.png", 40 * day});
    auto *sheet = open<PurgeSheet>(&Store::setShowPurge);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->days(), 90);
    EXPECT_TRUE(sheet->ages()->button(90)->isChecked());
    EXPECT_EQ(names(*sheet->model()), (QStringList{"a year old.png", "100 days.png"}));
    EXPECT_TRUE(sheet->summaryLabel()->text().startsWith("2 shots · "));

    sheet->ages()->button(30)->click();
    nextList(sheet);
    EXPECT_EQ(names(*sheet->model()), (QStringList{"a year old.png", "100 days.png", "recent.png"}));

    sheet->inboxToggle()->click();
    nextList(sheet);
    EXPECT_EQ(names(*sheet->model()), QStringList{"100 days.png"});
    EXPECT_EQ(sheet->summaryLabel()->text(), "1 shot · 5 bytes");
    sheet->inboxToggle()->click();

    sheet->ages()->button(365)->click();
    nextList(sheet);
    EXPECT_EQ(names(*sheet->model()), QStringList{"a year old.png"});
    sheet->ages()->button(180)->click();
    sheet->inboxToggle()->click();
    nextList(sheet);
    EXPECT_EQ(sheet->emptyState()->description(), "No shots older than 180 days.");
    EXPECT_EQ(sheet->summaryLabel()->text(), "No shots");
    EXPECT_FALSE(sheet->actionButton()->isEnabled());

    sheet->inboxToggle()->click();
    sheet->ages()->button(90)->click();
    nextList(sheet);
    sheet->actionButton()->click();
    ASSERT_TRUE(waitFor([&] { return inTrash().size() == 2; }));
    EXPECT_EQ(inTrash(), (QStringList{"100 days.png", "a year old.png"}));
}

TEST_F(MaintenanceSheetsTest, SeveralFramesAreToldApart)
{
    struct Row {
        const char *name;
        QByteArray bytes;
        bool several;
    };
    const Row rows[] = {
        {"still.png", screenshotPNG(1), false},
        {"animated.png", animatedPNG(), true},
        {"one.gif", gif(1), false},
        {"two.gif", gif(2), true},
        {"broken.gif", "GIF89a", false},
        {"missing.png", QByteArray(), false},
    };
    for (const Row &row : rows) {
        const QString path = home.path(QString::fromUtf8(row.name));
        if (!row.bytes.isEmpty()) {
            ASSERT_TRUE(testing_support::writeFile(path, row.bytes));
        }
        EXPECT_EQ(shot_file::hasSeveralFrames(path), row.several) << row.name;
    }
}

TEST_F(MaintenanceSheetsTest, ShrinkReplacesStillsAndLeavesAnimationsAlone)
{
    add({"large.png", day, true, screenshotPNG(1)});
    add({"small.png", day, true, screenshotPNG(3)});
    add({"unfiled.png", day, false, screenshotPNG(4)});
    add({"already.HEIC", day, true, "heic bytes"});
    add({"moving.gif", day, true, gif(2)});
    add({"moving.png", day, true, animatedPNG()});
    store->settings().setHeicQuality(0.9);
    auto *sheet = open<ShrinkSheet>(&Store::setShowShrink);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->filedToggle()->isChecked());
    // The animated GIF is left out of the list; the animated PNG is found out
    // by the store, which leaves it alone.
    EXPECT_FALSE(names(*sheet->model()).contains("moving.gif"));
    EXPECT_FALSE(names(*sheet->model()).contains("already.HEIC"));
    EXPECT_FALSE(names(*sheet->model()).contains("unfiled.png"));
    EXPECT_EQ(names(*sheet->model()).size(), 3);
    sheet->filedToggle()->click();
    nextList(sheet);
    EXPECT_TRUE(names(*sheet->model()).contains("unfiled.png"));
    sheet->filedToggle()->click();
    nextList(sheet);

    // The header is shown as written, percent sign and all.
    auto *caption = sheet->findChild<QLabel *>("caption");
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->text().contains(QStringLiteral("75\u201390%")));
    EXPECT_EQ(caption->text(), ShrinkSheet::headerText());

    sheet->actionButton()->click();
    ASSERT_TRUE(waitFor([&] { return store->status().startsWith("Shrank") || store->status() == "Nothing to shrink"; },
                        60000));
    EXPECT_TRUE(store->status().startsWith("Shrank 2 · saved ")) << store->status().toStdString();
    EXPECT_EQ(inTrash(), (QStringList{"large.png", "small.png"}));
    EXPECT_TRUE(QFile::exists(home.library() + "/large.heic"));
    EXPECT_TRUE(QFile::exists(home.library() + "/moving.png"));
    EXPECT_TRUE(QFile::exists(home.library() + "/moving.gif"));
    EXPECT_TRUE(hiddenCopies().isEmpty());
}

// An empty list tells which of its reasons holds: every shot is HEIC, or the
// shots left to shrink are not filed while only filed ones are listed.
TEST_F(MaintenanceSheetsTest, ShrinkTellsWhyNothingIsListed)
{
    add({"already.HEIC", day, true, "heic bytes"});
    auto *sheet = open<ShrinkSheet>(&Store::setShowShrink);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->emptyState()->title(), "Nothing to Shrink");
    EXPECT_EQ(sheet->emptyState()->description(), "Everything is already HEIC.");

    add({"unfiled.png", day, false, screenshotPNG(4)});
    // The list follows the library.
    store->reload();
    EXPECT_TRUE(waitFor([&] { return sheet->emptyState()->description() == "No filed screenshots to shrink."; }))
        << sheet->emptyState()->description().toStdString();
    ASSERT_TRUE(sheet->filedToggle()->isChecked());
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_EQ(sheet->emptyState()->title(), "Nothing to Shrink");
    EXPECT_FALSE(sheet->actionButton()->isEnabled());

    sheet->filedToggle()->click();
    nextList(sheet);
    EXPECT_EQ(names(*sheet->model()), QStringList{"unfiled.png"});
    sheet->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
}

TEST_F(MaintenanceSheetsTest, ShrinkQualitySteps)
{
    for (int step = 12; step <= 20; ++step)
        EXPECT_EQ(ShrinkSheet::qualityLabel(ShrinkSheet::qualityOfStep(step)),
                  QString::asprintf("%d.%02d", step / 20, (step * 5) % 100))
            << step;
    auto *sheet = open<ShrinkSheet>(&Store::setShowShrink);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->qualityValue()->text(), "0.90");
    sheet->slider()->setValue(15);
    EXPECT_DOUBLE_EQ(store->settings().heicQuality(), 0.75);
    EXPECT_EQ(sheet->qualityValue()->text(), "0.75");
    sheet->cancelButton()->click();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
    EXPECT_DOUBLE_EQ(store->settings().heicQuality(), 0.75);
}

TEST_F(MaintenanceSheetsTest, AQuitDuringAShrinkLeavesNoHiddenCopies)
{
    for (int i = 0; i < 6; ++i)
        add({QStringLiteral("shot %1.png").arg(i), day, true, screenshotPNG(i + 10)});
    store->reload();
    store->recompress(store->shots());
    // Copies written on the worker whose steps on the main thread have not
    // run yet (the event loop does not turn here) when the application quits.
    QElapsedTimer clock;
    clock.start();
    while (hiddenCopies().size() < 2 && clock.elapsed() < 30000)
        QThread::msleep(5);
    ASSERT_FALSE(hiddenCopies().isEmpty());
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(hiddenCopies().isEmpty()) << hiddenCopies().join(", ").toStdString();
    // The steps that were waiting find their copies gone and change nothing.
    testing_support::spin(50);
    EXPECT_TRUE(hiddenCopies().isEmpty());
    EXPECT_TRUE(inTrash().isEmpty());
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(QFile::exists(QStringLiteral("%1/shot %2.png").arg(home.library()).arg(i)));
    EXPECT_TRUE(QDir(home.library()).entryList({QStringLiteral("*.heic")}).isEmpty());
}

TEST_F(MaintenanceSheetsTest, DuplicatesKeepTheChosenShotWhileItIsInTheGroup)
{
    add({"newest.png", 10, true, "newest", hashA});
    const qint64 middle = add({"middle.png", 20, true, "middle", hashA ^ 1});
    add({"oldest.png", 30, true, "oldest", hashA ^ 3, true});
    add({"alone.png", 40, true, "alone", ~hashA});
    auto *sheet = open<DuplicatesSheet>(&Store::setShowDuplicates);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    EXPECT_EQ(sheet->summaryLabel()->text(), "2 to trash · 12 bytes");

    // A click on the middle shot's thumbnail keeps it.
    sheet->view()->doItemsLayout();
    const QRect row = sheet->view()->visualRect(sheet->model()->index(0));
    QPoint middleCell;
    for (int x = row.left(); x < row.right() && middleCell.isNull(); x += 4) {
        for (int y = row.top(); y < row.bottom() && middleCell.isNull(); y += 4) {
            const auto hit = sheet->cellAt(QPoint(x, y));
            if (hit && hit->second == 1)
                middleCell = QPoint(x + 20, y + 20);
        }
    }
    ASSERT_FALSE(middleCell.isNull());
    QTest::mouseClick(sheet->view()->viewport(), Qt::LeftButton, {}, middleCell);
    EXPECT_EQ(sheet->keepers().value(sheet->model()->group(0).first().id), middle);
    EXPECT_EQ(sheet->summaryLabel()->text(), "2 to trash · 12 bytes");

    // The kept shot leaves the group (its hash is made again and differs):
    // the group keeps its newest again instead of losing every shot.
    store->database().setHash(middle, hashA ^ qint64(0xff00ff00));
    store->reload();
    nextList(sheet);
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    EXPECT_EQ(sheet->model()->group(0).size(), 2);
    EXPECT_EQ(sheet->summaryLabel()->text(), "1 to trash · 6 bytes");

    // The favourite has no protection here.
    sheet->actionButton()->click();
    ASSERT_TRUE(waitFor([&] { return !inTrash().isEmpty(); }));
    EXPECT_EQ(inTrash(), QStringList{"oldest.png"});
    EXPECT_TRUE(QFile::exists(home.library() + "/newest.png"));
    EXPECT_TRUE(QFile::exists(home.library() + "/middle.png"));
}

// Hashes of flat screenshots lie a few bits apart whatever they show: only
// shots whose pictures are alike are offered, in the review and in the
// cleanup suggestions alike, and Return trashes the copy alone.
TEST_F(MaintenanceSheetsTest, NearHashesOfOtherPicturesAreNoDuplicates)
{
    File newest{"newest.png", 10, true, "newest", hashA};
    newest.picture = 1;
    File copy{"copy.png", 20, true, "copy", hashA ^ 1};
    copy.picture = 1;
    File other{"other.png", 30, true, "other", hashA ^ 3};
    other.picture = 2;
    File third{"third.png", 40, true, "third", hashA ^ 7};
    third.picture = 3;
    for (const File &file : {newest, copy, other, third})
        add(file);

    auto *cleanup = open<CleanupSheet>(&Store::setShowCleanup);
    ASSERT_TRUE(cleanup);
    ASSERT_EQ(cleanup->selection().size(), 1);
    cleanup->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));

    auto *sheet = open<DuplicatesSheet>(&Store::setShowDuplicates);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    ASSERT_EQ(sheet->model()->group(0).size(), 2);
    EXPECT_EQ(sheet->model()->group(0).first().name, "newest.png");
    EXPECT_EQ(sheet->summaryLabel()->text(), "1 to trash · 4 bytes");
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !inTrash().isEmpty(); }));
    EXPECT_EQ(inTrash(), QStringList{"copy.png"});
}

// The review can be worked without a mouse: Tab reaches the cells, the
// arrows move among them across groups, Space keeps the focused shot, and
// Return still trashes the rest.
TEST_F(MaintenanceSheetsTest, AKeeperIsChosenFromTheKeyboard)
{
    const qint64 newest = add({"newest.png", 10, true, "newest", hashA});
    const qint64 middle = add({"middle.png", 20, true, "middle", hashA ^ 1});
    add({"oldest.png", 30, true, "oldest", hashA ^ 3});
    File other{"other.png", 40, true, "other", ~hashA};
    other.picture = 1;
    File otherCopy{"other copy.png", 50, true, "other copy", ~hashA};
    otherCopy.picture = 1;
    const qint64 otherID = add(other);
    const qint64 otherCopyID = add(otherCopy);
    auto *sheet = open<DuplicatesSheet>(&Store::setShowDuplicates);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->model()->rowCount(), 2);
    // The sheet's own focus: the offscreen platform may leave it inactive.
    sheet->actionButton()->setFocus();
    QSet<QWidget *> reached;
    for (int tab = 0; tab < 6; ++tab) {
        ASSERT_TRUE(sheet->focusWidget());
        reached.insert(sheet->focusWidget());
        QTest::keyClick(sheet->focusWidget(), Qt::Key_Tab);
    }
    EXPECT_TRUE(reached.contains(sheet->view()));
    EXPECT_TRUE(reached.contains(sheet->cancelButton()));
    EXPECT_TRUE(reached.contains(sheet->actionButton()));
    sheet->view()->setFocus();
    ASSERT_EQ(sheet->currentCell(), std::make_pair(0, 0));

    struct Step {
        Qt::Key key;
        std::pair<int, int> cell;
    };
    const Step steps[] = {
        {Qt::Key_Right, {0, 1}}, {Qt::Key_Right, {0, 2}}, {Qt::Key_Right, {1, 0}}, {Qt::Key_Right, {1, 1}},
        {Qt::Key_Right, {1, 1}}, {Qt::Key_Left, {1, 0}},  {Qt::Key_Left, {0, 2}},  {Qt::Key_Down, {1, 1}},
        {Qt::Key_Up, {0, 1}},    {Qt::Key_End, {0, 2}},   {Qt::Key_Home, {0, 0}},  {Qt::Key_Up, {0, 0}},
        {Qt::Key_Right, {0, 1}},
    };
    for (const Step &step : steps) {
        QTest::keyClick(sheet->view(), step.key);
        EXPECT_EQ(sheet->currentCell(), step.cell) << QKeySequence(step.key).toString().toStdString();
    }
    // Moving chooses nothing; Space does.
    EXPECT_TRUE(sheet->keepers().isEmpty());
    QTest::keyClick(sheet->view(), Qt::Key_Space);
    EXPECT_EQ(sheet->keepers().value(newest), middle);
    QTest::keyClick(sheet->view(), Qt::Key_Down);
    QTest::keyClick(sheet->view(), Qt::Key_Space);
    EXPECT_EQ(sheet->keepers().value(otherID), otherCopyID);
    EXPECT_TRUE(sheet->view()->hasFocus());

    QTest::keyClick(sheet->view(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return inTrash().size() == 3; }));
    EXPECT_EQ(inTrash(), (QStringList{"newest.png", "oldest.png", "other.png"}));
}

// Shots of one layout look alike to the picture comparison whatever their
// text: until it is read, a shot is offered with none but the same picture.
// Both sheets say how many wait, and how they will not wait for ever while
// text recognition is off.
TEST_F(MaintenanceSheetsTest, ShotsWaitingForTheirTextAreCountedNotOffered)
{
    File newest{"newest.png", 10, true, "newest", hashA};
    newest.picture = 1;
    File copy{"copy.png", 20, true, "copy", hashA ^ 1};
    copy.picture = 4;
    File other{"other.png", 30, true, "other", hashA ^ 3};
    other.picture = 2;
    QList<qint64> ids;
    for (const File &file : {newest, copy, other})
        ids.append(add(file));

    store->database().setOCR(ids[2], QStringLiteral("Other text"), {});
    store->reload();
    auto *sheet = open<DuplicatesSheet>(&Store::setShowDuplicates);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->model()->rowCount(), 0);
    EXPECT_EQ(sheet->emptyState()->title(), "No Duplicates");
    ASSERT_TRUE(sheet->waitingLabel());
    EXPECT_TRUE(sheet->waitingLabel()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->waitingLabel()->text(), "2 screenshots wait for their text to be read before they are compared.");
    sheet->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));

    // Switching recognition on reads the waiting shots at once, so the
    // switched-off wording is seen with the switch left off.
    store->settings().setRunOCR(false);
    auto *cleanup = open<CleanupSheet>(&Store::setShowCleanup);
    ASSERT_TRUE(cleanup);
    EXPECT_TRUE(cleanup->selection().isEmpty());
    ASSERT_TRUE(cleanup->waitingLabel());
    EXPECT_EQ(cleanup->waitingLabel()->text(), "2 screenshots are not compared: their text is not read while "
                                               "\"Recognize text in screenshots\" is off.");
    cleanup->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
    sheet = open<DuplicatesSheet>(&Store::setShowDuplicates);
    ASSERT_TRUE(sheet);

    // Read, and found without text: the copy is offered, nothing waits.
    store->database().setOCR(ids[0], QString(), {});
    store->database().setOCR(ids[1], QString(), {});
    store->reload();
    nextList(sheet);
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    EXPECT_EQ(sheet->model()->group(0).size(), 2);
    EXPECT_FALSE(sheet->waitingLabel()->isVisibleTo(sheet));
}

TEST_F(MaintenanceSheetsTest, NoDuplicates)
{
    add({"one.png", 10, true, "x", hashA});
    add({"unhashed.png", 20});
    auto *sheet = open<DuplicatesSheet>(&Store::setShowDuplicates);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->emptyState()->title(), "No Duplicates");
    EXPECT_EQ(sheet->summaryLabel()->text(), "Nothing selected");
    EXPECT_FALSE(sheet->actionButton()->isEnabled());
}

// The near duplicates of a large library of one layout take a while the
// first time: Cancel closes the sheet while it is busy, and its work stops.
TEST_F(MaintenanceSheetsTest, DuplicatesCloseWhileBusy)
{
    add({"one.png", 10, true, "x", hashA});
    add({"two.png", 20, true, "x", hashA});
    DuplicatesSheet sheet(*store, &window);
    sheet.show();
    EXPECT_FALSE(sheet.hasList());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    sheet.cancelButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// Each sheet is modal to its window with a fixed frame (nothing to maximise),
// sits centred over the window also after its list changed its height and
// when it opens again after the window moved, and Escape closes it and
// clears the window's request for it.
TEST_F(MaintenanceSheetsTest, SheetsAreCentredModalFixedAndCloseWithEscape)
{
    struct Row {
        const char *name;
        void (Store::*raise)(bool);
        bool (Store::*wanted)() const;
    };
    const Row rows[] = {
        {"cleanup", &Store::setShowCleanup, &Store::showCleanup},
        {"purge", &Store::setShowPurge, &Store::showPurge},
        {"shrink", &Store::setShowShrink, &Store::showShrink},
        {"duplicates", &Store::setShowDuplicates, &Store::showDuplicates},
    };
    // Within the test screen: a dialog is kept on the screen before it is
    // centred over its window.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    window.setGeometry(screen.adjusted(4, 4, -4, -4));
    for (const Row &row : rows) {
        for (int opening = 0; opening < 2; ++opening) {
            if (opening == 1) {
                // The window moves while the sheet is closed; the X server
                // has its word on where it went.
                window.setGeometry(screen.adjusted(20, 16, -4, -4));
                testing_support::spin(100);
            }
            auto *sheet = open<MaintenanceSheet>(row.raise);
            ASSERT_TRUE(sheet) << row.name;
            ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); })) << row.name;
            QApplication::processEvents();
            EXPECT_EQ(sheet->window(), sheet) << row.name;
            EXPECT_EQ(sheet->parentWidget(), &window) << row.name;
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << row.name;
            EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize()) << row.name;
            EXPECT_FALSE(sheet->windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) << row.name;
            // The footer's buttons stand apart.
            EXPECT_GE(sheet->actionButton()->geometry().left() - sheet->cancelButton()->geometry().right(), 6)
                << row.name;
            const QPoint offset = sheet->frameGeometry().center() - window.frameGeometry().center();
            // Two pixels for the test platform's frame.
            EXPECT_LE(std::abs(offset.x()), 2) << row.name << " opening " << opening;
            EXPECT_LE(std::abs(offset.y()), 2) << row.name << " opening " << opening;

            QPointer<QDialog> dialog = sheet;
            QTest::keyClick(sheet, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); })) << row.name;
            EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << row.name;
            EXPECT_FALSE((store.get()->*row.wanted)()) << row.name;
        }
        window.setGeometry(screen.adjusted(4, 4, -4, -4));
    }
}

// A sheet opened again, its window kept, is a new sheet to the user: busy
// until its list arrives, its choices as they start, every suggestion
// selected again; and a closed one works out no lists.
TEST_F(MaintenanceSheetsTest, AReopenedSheetStartsAfresh)
{
    add({"newest.png", 10, true, "newest", hashA});
    add({"older.png", 20, true, "older", hashA ^ 1});
    add({"old inbox.png", 40 * day, false});
    add({"a year old.png", 400 * day, true, screenshotPNG(2)});

    auto *purge = open<PurgeSheet>(&Store::setShowPurge);
    ASSERT_TRUE(purge);
    purge->ages()->button(365)->click();
    purge->inboxToggle()->click();
    nextList(purge);
    purge->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
    // Closed, it leaves the library alone.
    int listsWhileClosed = 0;
    const QMetaObject::Connection counting =
        QObject::connect(purge, &MaintenanceSheet::listShown, purge, [&] { ++listsWhileClosed; });
    store->reload();
    testing_support::spin(100);
    QObject::disconnect(counting);
    EXPECT_EQ(listsWhileClosed, 0);
    AtShow atShow;
    purge->installEventFilter(&atShow);
    store->setShowPurge(true);
    ASSERT_TRUE(waitFor([&] { return sheets->currentDialog() != nullptr; }));
    purge->removeEventFilter(&atShow);
    EXPECT_EQ(sheets->currentDialog(), purge);
    EXPECT_TRUE(atShow.seen);
    EXPECT_FALSE(atShow.hadList);
    EXPECT_FALSE(atShow.actionEnabled);
    EXPECT_FALSE(atShow.cancelEnabled);
    EXPECT_TRUE(atShow.summary.isEmpty());
    EXPECT_EQ(purge->days(), PurgeSheet::startingDays);
    EXPECT_TRUE(purge->ages()->button(PurgeSheet::startingDays)->isChecked());
    EXPECT_FALSE(purge->inboxOnly());
    EXPECT_FALSE(purge->inboxToggle()->isChecked());
    EXPECT_TRUE(waitFor([&] { return purge->hasList(); }));
    EXPECT_EQ(names(*purge->model()), (QStringList{"a year old.png"}));
    purge->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));

    auto *shrink = open<ShrinkSheet>(&Store::setShowShrink);
    ASSERT_TRUE(shrink);
    shrink->filedToggle()->click();
    nextList(shrink);
    shrink->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
    EXPECT_EQ(open<ShrinkSheet>(&Store::setShowShrink), shrink);
    EXPECT_TRUE(shrink->filedOnly());
    EXPECT_TRUE(shrink->filedToggle()->isChecked());
    shrink->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));

    auto *cleanup = open<CleanupSheet>(&Store::setShowCleanup);
    ASSERT_TRUE(cleanup);
    ASSERT_EQ(cleanup->selection().size(), 2);
    cleanup->table()->clearSelection();
    EXPECT_TRUE(cleanup->selection().isEmpty());
    cleanup->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
    EXPECT_EQ(open<CleanupSheet>(&Store::setShowCleanup), cleanup);
    EXPECT_EQ(cleanup->selection().size(), 2);
    EXPECT_EQ(cleanup->table()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(cleanup->summaryLabel()->text(), "2 selected");
    cleanup->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));

    auto *duplicates = open<DuplicatesSheet>(&Store::setShowDuplicates);
    ASSERT_TRUE(duplicates);
    ASSERT_EQ(duplicates->model()->rowCount(), 1);
    duplicates->chooseKeeper(0, 1);
    EXPECT_FALSE(duplicates->keepers().isEmpty());
    duplicates->reject();
    EXPECT_TRUE(waitFor([&] { return !sheets->currentDialog(); }));
    EXPECT_EQ(open<DuplicatesSheet>(&Store::setShowDuplicates), duplicates);
    EXPECT_TRUE(duplicates->keepers().isEmpty());
    EXPECT_EQ(duplicates->summaryLabel()->text(), "1 to trash · 5 bytes");
}

TEST_F(MaintenanceSheetsTest, AFailedTrashIsToldInFullWithTheCountOfFilesThatStayed)
{
    add({"gone with a long name that no caption has room for.png", 400 * day});
    add({"here.png", 300 * day});
    add({"gone too.png", 200 * day});
    QFile::remove(QDir(home.library()).filePath("gone with a long name that no caption has room for.png"));
    QFile::remove(QDir(home.library()).filePath("gone too.png"));
    auto *sheet = open<PurgeSheet>(&Store::setShowPurge);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->model()->rows().size(), 3);
    sheet->actionButton()->click();

    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = window.findChild<QMessageBox *>("trashFailure")) != nullptr; }));
    EXPECT_EQ(box->text(), "2 of 3 files could not be moved to the Trash.");
    EXPECT_EQ(box->informativeText(),
              "“gone with a long name that no caption has room for.png” could not be moved to the Trash "
              "(No such file or directory)\n"
              "“gone too.png” could not be moved to the Trash (No such file or directory)");
    // The reasons name files, which may hold markup: never read as rich text.
    auto *informative = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_TRUE(informative);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(inTrash(), QStringList{"here.png"});
    box->accept();
}

TEST(MaintenanceTexts, AFootersCountOfShotsInItsSingularAndZeroForms)
{
    struct Case {
        qsizetype count;
        qint64 bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "No shots"},
        {1, 1, "1 shot · 1 byte"},
        {1, 0, "1 shot · Zero KB"},
        {2, 12, "2 shots · 12 bytes"},
        {100001, 1200000, "100001 shots · 1.2 MB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maintenance_texts::shotsAndSize(c.count, c.bytes), QString::fromUtf8(c.text)) << c.count;
}
