// A fresh temporary home for a test: XDG config, data and cache folders and a
// library folder, removed again when the test ends.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString configHome() const { return path("config"); }
    QString dataHome() const { return path("data"); }
    QString library() const { return path("Library"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData, m_oldCache;
};

// Writes a file with the given bytes, creating parent folders.
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace testing_support
