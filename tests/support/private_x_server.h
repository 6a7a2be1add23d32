// An Xvfb of the test's own, so that its grabs, windows and key presses never meet
// the suites sharing the session's display.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "support/event_wait.h"

namespace testing_support {

class PrivateXServer {
public:
    ~PrivateXServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

    // The first of `tools` that is not installed, else empty.
    static QString missingTool(const QStringList &tools)
    {
        for (const QString &tool : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return tool;
        }
        return {};
    }

    // Starts the server and returns its display name (":N"), or nothing when it did not start.
    QByteArray start(const QString &screen = QStringLiteral("640x480x24"))
    {
        m_server.start(QStringLiteral("Xvfb"), { "-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp" });
        waitFor([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; });
        const QByteArray number = m_server.readLine().trimmed();
        return number.isEmpty() ? QByteArray() : ":" + number;
    }

private:
    QProcess m_server;
};

} // namespace testing_support
