/*
 * Gives each test its own XDG config, data and cache folders plus a Library folder under a
 * temporary directory, and restores the previous environment afterwards. writeFile writes a
 * fixture file and creates any folders its path needs.
 */
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace testing_support {

// The previous values are read before the constructor body changes them, so the destructor can put
// them back.
TempHome::TempHome()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldData(qgetenv("XDG_DATA_HOME")),
      m_oldCache(qgetenv("XDG_CACHE_HOME"))
{
    // The folders are made before the variables point at them, so code that reads the variables
    // finds the folders already there.
    QDir(root()).mkpath("config");
    QDir(root()).mkpath("data");
    QDir(root()).mkpath("cache");
    QDir(root()).mkpath("Library");
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CACHE_HOME", path("cache").toUtf8());
}

// Restores the saved values; the temporary directory itself is removed afterwards, when m_dir is
// destroyed.
TempHome::~TempHome()
{
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
    qputenv("XDG_CACHE_HOME", m_oldCache);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // mkpath also succeeds when the folder already exists, so writing a second file into the same
    // folder works.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure: for example, 3 bytes asked and 2 written returns false.
    return file.write(bytes) == bytes.size();
}

} // namespace testing_support
