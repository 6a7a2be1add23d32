// Test entry point: the whole run gets its own XDG folders so that no test
// touches the user's settings or catalogue, and a QGuiApplication exists for
// the suites that render fixtures with QPainter.
#include <QDir>
#include <QGuiApplication>
#ifdef LUMBRIX_TEST_WIDGETS
#include <QApplication>
#endif
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#ifdef LUMBRIX_TEST_WIDGETS
#include <QApplication>
#endif

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);

    ::testing::InitGoogleTest(&argc, argv);
#ifdef LUMBRIX_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    // Background work a test left running (a library snapshot being read, a
    // decode) must end before the application and the statics it uses go.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
