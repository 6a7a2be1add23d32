// Files named like screenshots that give no image: what a library picks up
// from a download cut short, a sync in progress or a mistaken name.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <vector>

namespace broken_files {

struct Case {
    const char *what;
    QString path;
};

inline quint32 crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> made{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    quint32 c = 0xffffffffu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

inline QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray typed = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += typed;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(typed), crc.data());
    return out + crc;
}

// A whole, valid black-and-white PNG of that size, written without holding
// its pixels: too large for the program to decode.
inline QByteArray hugePng(int side)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(side), header.data());
    qToBigEndian<quint32>(quint32(side), header.data() + 4);
    header[8] = 1; // bit depth
    header[9] = 0; // grey
    const qsizetype row = 1 + (side + 7) / 8;
    const QByteArray zeros(row * side, '\0');
    // qCompress puts the length before the zlib stream that PNG wants.
    const QByteArray deflated = qCompress(zeros, 9).mid(4);
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", deflated)
           + chunk("IEND", QByteArray());
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes the cases into `folder`; empty when one could not be written.
inline std::vector<Case> writeAll(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    QImage whole(400, 300, QImage::Format_RGB32);
    whole.fill(QColor(30, 140, 60));
    const QString cutPath = dir.filePath(QStringLiteral("cut short.png"));
    if (!whole.save(cutPath))
        return {};
    QFile cut(cutPath);
    if (!cut.open(QIODevice::ReadWrite) || !cut.resize(cut.size() / 2))
        return {};
    cut.close();
    std::vector<Case> cases = {
        {"a PNG cut short", cutPath},
        {"an empty file", dir.filePath(QStringLiteral("empty.png"))},
        {"a text file named .png", dir.filePath(QStringLiteral("notes.png"))},
        {"a 12000 x 12000 PNG", dir.filePath(QStringLiteral("huge.png"))},
    };
    if (!write(cases[1].path, QByteArray()) || !write(cases[2].path, "Meeting notes: call the printer people\n")
        || !write(cases[3].path, hugePng(12000)))
        return {};
    return cases;
}

} // namespace broken_files
