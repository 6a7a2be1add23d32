// The desktop's shared thumbnail cache forgets a shot's file when the file
// leaves its path (trashed, forgotten, renamed) or its text turns out to hold
// secrets; a shot read and found harmless keeps its thumbnails.
#include <QFile>

#include "core/sensitive.h"
#include "core/thumbnail_files.h"
#include "store_actions_fixture.h"

using namespace store_testing;
using testing_support::writeFile;

namespace {

const QStringList sizes = {"normal", "large", "x-large", "xx-large"};

// Thumbnails of `path` as another program would have left them, every size.
void plantThumbnails(const QString &path)
{
    for (const QString &size : sizes)
        ASSERT_TRUE(writeFile(thumbnail_files::pathOf(thumbnail_files::uri(path), size), "thumbnail"));
}

QStringList thumbnailsLeft(const QString &path)
{
    QStringList left;
    for (const QString &size : sizes) {
        if (QFile::exists(thumbnail_files::pathOf(thumbnail_files::uri(path), size)))
            left << size;
    }
    return left;
}

} // namespace

class DesktopThumbnailsTest : public ActionsTest {
protected:
    // A store whose recogniser reads `readText` in every image. The text is
    // copied into the recogniser: an earlier case's store may still be reading
    // on a worker while the next case starts.
    std::unique_ptr<Store> makeReadingStore(const QString &readText)
    {
        StoreDependencies deps = actionDependencies();
        deps.analysers.recognizeText = [readText](const QString &) { return std::optional<QString>(readText); };
        deps.analysers.sensitiveKinds = [](const QString &text) { return sensitive::kinds(text); };
        return std::make_unique<Store>(deps);
    }
};

TEST_F(DesktopThumbnailsTest, ThumbnailsOfEverySizeGoWhenTheFileLeavesItsPathOrHoldsSecrets)
{
    struct Case {
        const char *what;
        QString text;
        std::function<void(Store &, const Shot &)> act;
        bool gone;
    };
    const Case cases[] = {
        {"trashed", "", [](Store &store, const Shot &shot) { store.trash({shot}); }, true},
        {"forgotten", "", [](Store &store, const Shot &shot) { store.forget({shot}); }, true},
        {"renamed", "", [](Store &store, const Shot &shot) { store.rename(shot, "renamed"); }, true},
        {"read, holds a password", "Settings\npassword: hunter2secret", [](Store &store, const Shot &) { store.startOCR(); }, true},
        {"read, harmless", "Invoice 2024\nTotal due 42 EUR", [](Store &store, const Shot &) { store.startOCR(); }, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto store = makeReadingStore(c.text);
        const QString name = QStringLiteral("shot %1.png").arg(++n);
        ASSERT_TRUE(writeScreenshot(folder + "/" + name));
        const Shot shot = add(*store, name);
        plantThumbnails(shot.path);
        ASSERT_EQ(thumbnailsLeft(shot.path), sizes);

        c.act(*store, shot);
        ASSERT_TRUE(settleUntil([&] {
            const std::optional<Shot> row = store->database().shot(shot.id);
            return !row || row->path != shot.path || row->ocrDone;
        }));
        settle();
        EXPECT_EQ(thumbnailsLeft(shot.path), c.gone ? QStringList() : sizes);
    }
}
