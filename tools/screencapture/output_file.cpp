#include "output_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/shot_file.h"

OutputFile::OutputFile(QString target) : m_target(std::move(target))
{
    const QFileInfo info(m_target);
    QByteArray pattern = QFile::encodeName(info.path() + QStringLiteral("/.") + info.completeBaseName()
                                           + QStringLiteral(".part-XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // mkstemp makes the file private; a capture gets the mode any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    m_temporary = QFile::decodeName(pattern);
}

OutputFile::~OutputFile()
{
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

bool OutputFile::commit(const QString &captureType)
{
    if (m_temporary.isEmpty())
        return false;
    if (QFileInfo(m_temporary).size() <= 0) {
        m_error = QStringLiteral("nothing was written");
        return false;
    }
    shot_file::markCaptureType(m_temporary, captureType);
    // Another program can take the name while the capture is being made: the
    // capture then takes the next free one rather than being lost.
    QString target = m_target;
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        if (shot_file::renameWithoutReplacing(m_temporary, target)) {
            m_temporary.clear();
            m_written = target;
            return true;
        }
        // Refused while the name is free: the move itself fails.
        if (shot_file::uniqueURL(target) == target)
            break;
        target = shot_file::uniqueURL(m_target);
    }
    m_error = QStringLiteral("could not move the capture into place beside %1").arg(m_target);
    return false;
}
