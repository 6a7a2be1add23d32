// What one run of the screenshot tool was asked for, read from its argument
// vector: the flags of the system tool it stands in for, then the output path.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct CaptureRequest {
    enum class Kind { screen, area, window, recordScreen, recordArea };
    Kind kind = Kind::screen;
    // Absolute path of the file to write; nothing is ever written over.
    QString output;

    bool isRecording() const { return kind == Kind::recordScreen || kind == Kind::recordArea; }
    // The mark the catalogue reads from the file: "selection", "window" or "display".
    QString captureType() const;

    bool operator==(const CaptureRequest &) const = default;
};

// -m main screen; -i interactive (-s selection, the default, or -w window);
// -v video; -d and -J<style> are accepted and change nothing. Exactly one
// absolute output path, after the flags. Nothing, with the reason, otherwise.
std::optional<CaptureRequest> parseCaptureRequest(const QStringList &arguments, QString *error);
