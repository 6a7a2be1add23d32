// The tool's output: written under a hidden temporary name in the target's
// folder (no image extension, so a scan never takes a half-written file), marked
// with how it was taken, and only then renamed to the target, never over an
// existing file: when the name is taken, the next free one (" 2", " 3"...).
#pragma once

#include <QString>

class OutputFile {
public:
    // Creates the temporary file beside `target`; check ok() before use.
    explicit OutputFile(QString target);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool ok() const { return !m_temporary.isEmpty(); }
    const QString &temporaryPath() const { return m_temporary; }
    const QString &error() const { return m_error; }

    // Marks the finished temporary file and moves it into place, under the
    // next free name when the target is taken. False when the move fails (the
    // temporary file is then removed).
    bool commit(const QString &captureType);
    // Where commit() put the file.
    const QString &writtenPath() const { return m_written; }

private:
    QString m_target;
    QString m_temporary;
    QString m_error;
    QString m_written;
    static constexpr int maxNameAttempts = 100;
};
