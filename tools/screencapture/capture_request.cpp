/*
 * Turns the screenshot tool's argument list into a CaptureRequest and maps a request's kind to the
 * capture-type mark. Parsing takes flags until the first argument that does not start with '-';
 * everything from there on counts as a path, and the flag combination then fixes the kind.
 */
#include "capture_request.h"

#include <QDir>

QString CaptureRequest::captureType() const
{
    switch (kind) {
    case Kind::area:
    case Kind::recordArea:
        return QStringLiteral("selection");
    case Kind::window:
        return QStringLiteral("window");
    case Kind::screen:
    case Kind::recordScreen:
        break;
    }
    // screen and recordScreen both fall through to "display".
    return QStringLiteral("display");
}

std::optional<CaptureRequest> parseCaptureRequest(const QStringList &arguments, QString *error)
{
    bool interactive = false, window = false, video = false;
    QStringList paths;
    for (const QString &argument : arguments) {
        // Once a path is seen, later arguments count as paths even if they start with '-', so a
        // flag after the path makes two paths and fails below.
        if (!paths.isEmpty() || !argument.startsWith(QLatin1Char('-'))) {
            paths.append(argument);
        } else if (argument == QLatin1String("-i")) {
            interactive = true;
        } else if (argument == QLatin1String("-w")) {
            window = true;
        } else if (argument == QLatin1String("-v")) {
            video = true;
        } else if (argument == QLatin1String("-m") || argument == QLatin1String("-s")
                   || argument == QLatin1String("-d") || argument.startsWith(QLatin1String("-J"))) {
            // -m and -s name the defaults; -d and the style flag concern the original tool's looks.
        } else {
            *error = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        }
    }
    if (paths.size() != 1 || !QDir::isAbsolutePath(paths.constFirst())) {
        *error = QStringLiteral("expected one absolute output path");
        return std::nullopt;
    }
    CaptureRequest request;
    request.output = QDir::cleanPath(paths.constFirst());
    // -v decides first: with -i it records an area, otherwise the whole screen, and -w is ignored.
    // Without -v, -i picks a window with -w or an area without; -w alone gives a screen shot.
    if (video)
        request.kind = interactive ? CaptureRequest::Kind::recordArea : CaptureRequest::Kind::recordScreen;
    else if (interactive)
        request.kind = window ? CaptureRequest::Kind::window : CaptureRequest::Kind::area;
    else
        request.kind = CaptureRequest::Kind::screen;
    return request;
}
