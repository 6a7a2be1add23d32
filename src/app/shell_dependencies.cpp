#include "app/shell_dependencies.h"

#include "core/folder_watcher.h"
#include "core/ocr.h"
#include "core/perceptual.h"
#include "core/sensitive.h"

namespace shell_dependencies {
namespace {

class Watcher : public FolderWatching {
public:
    explicit Watcher(std::function<void()> changed) : m_watcher(std::move(changed)) {}
    void watch(const QStringList &paths) override { m_watcher.watch(paths); }

private:
    FolderWatcher m_watcher;
};

} // namespace

Analysers realAnalysers()
{
    Analysers analysers;
    analysers.recognizeText = [](const QString &path) { return ocr::recognizeFile(path).text; };
    analysers.barcodes = [](const QString &path) { return ocr::barcodesInFile(path); };
    analysers.perceptualHash = [](const QString &path) { return quint64(perceptual::hash(path)); };
    analysers.sensitiveKinds = [](const QString &text) { return sensitive::kinds(text); };
    return analysers;
}

StoreDependencies forRole(Role role, const QStringList &arguments)
{
    StoreDependencies dependencies;
    dependencies.arguments = arguments;
    dependencies.analysers = realAnalysers();
    dependencies.makeWatcher = [](std::function<void()> changed) -> std::unique_ptr<FolderWatching> {
        return std::make_unique<Watcher>(std::move(changed));
    };
    // The headless scan has no display: no frontmost window to attribute new
    // files to, no hot keys, no shelf.
    Q_UNUSED(role);
    return dependencies;
}

} // namespace shell_dependencies
