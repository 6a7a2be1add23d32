/*
 * Finds the default browser by running xdg-settings with a closed standard input, reducing its
 * answer to a desktop id with entryId, and looking that id up among the parsed desktop entries. A
 * missing tool, a timeout, a failed exit, an answer that is not one desktop file name, or an id
 * with no entry all give nothing.
 */
#include "platform/default_browser.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
// xdg-settings is a shell script that may ask a desktop's own tools.
constexpr int answerWaitMs = 3000;
} // namespace

namespace default_browser {

QString entryId(const QByteArray &answer)
{
    QString name = QString::fromUtf8(answer).trimmed();
    // Trimming removes only the outer whitespace, so an answer naming two files keeps its inner
    // newline and is rejected.
    if (name.contains(QLatin1Char('\n')) || !name.endsWith(QLatin1String(".desktop")))
        return {};
    name.chop(int(qstrlen(".desktop")));
    // Checking with the suffix restored rejects a name with a slash or NUL, so "../x.desktop"
    // becomes no id.
    if (!desktop_entries::isSafeFileName(name + QLatin1String(".desktop")))
        return {};
    return name;
}

std::optional<desktop_entries::DesktopEntry> lookUp()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"),
                                                        {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tool, {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    // After a timeout the child is killed and reaped before the QProcess goes out of scope.
    if (!process.waitForFinished(answerWaitMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QString id = entryId(process.readAllStandardOutput());
    if (id.isEmpty())
        return std::nullopt;
    return desktop_entries::byId(id);
}

} // namespace default_browser
