// Collects the lines that the code under test writes to the log while it lives.
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace testing_support {

class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }
    // What was logged so far, also while workers may still log.
    static QStringList taken()
    {
        const QMutexLocker lock(&mutex());
        return lines();
    }

private:
    // Workers log too.
    static QMutex &mutex()
    {
        static QMutex guard;
        return guard;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const QMutexLocker lock(&mutex());
        lines().append(message);
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace testing_support
