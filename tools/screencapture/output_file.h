// The tool's output: written under a hidden temporary name in the target's
// folder (no image extension, so a scan never takes a half-written file), marked
// with how it was taken, and only then renamed to the target, never over an
// existing file.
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

    // Marks the finished temporary file and moves it into place. False, with
    // the temporary file removed, when the target name is taken or the move fails.
    bool commit(const QString &captureType);

private:
    QString m_target;
    QString m_temporary;
    QString m_error;
};
