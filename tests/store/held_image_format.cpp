// Built into the test program as a static plugin of Qt's image formats.
#define QT_STATICPLUGIN

#include "held_image_format.h"

#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QtPlugin>

namespace held_image_format {

// Function-local statics give every handler and the test one shared semaphore, created on first
// use.
QSemaphore &begun()
{
    static QSemaphore semaphore;
    return semaphore;
}

QSemaphore &go()
{
    static QSemaphore semaphore;
    return semaphore;
}

QSemaphore &ended()
{
    static QSemaphore semaphore;
    return semaphore;
}

} // namespace held_image_format

namespace {

// Large enough that filling it keeps a decode busy for a while after it was let go.
constexpr QSize kSize(2000, 2000);

// peek() does not consume, so read() still sees the whole file. One is subtracted because sizeof
// counts the terminating NUL.
bool held(QIODevice *device)
{
    return device && device->peek(sizeof held_image_format::magic - 1) == held_image_format::magic;
}

class HeldHandler : public QImageIOHandler {
public:
    bool canRead() const override { return held(device()); }

    // Releasing begun before blocking on go lets the test wait until a decode is truly under way.
    // ended is released only after the large fill, so the work outlasts the release of go.
    bool read(QImage *image) override
    {
        held_image_format::begun().release();
        held_image_format::go().acquire();
        *image = QImage(kSize, QImage::Format_RGB32);
        image->fill(Qt::darkCyan);
        held_image_format::ended().release();
        return true;
    }

    // Only Size is offered, so a reader can learn the dimensions without calling read() and
    // without blocking.
    bool supportsOption(ImageOption option) const override { return option == Size; }
    QVariant option(ImageOption option) const override { return option == Size ? QVariant(kSize) : QVariant(); }
};

} // namespace

class HeldImageFormat : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "held_image_format.json")

public:
    // Claims reading both when asked for the "held" format by name and when the content starts
    // with the magic text.
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override
    {
        return format == "held" || held(device) ? CanRead : Capabilities();
    }

    // Ownership of the new handler passes to the caller.
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new HeldHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

// Registers the statically built plugin, so Qt's image readers find the format without loading a
// plugin from disk.
Q_IMPORT_PLUGIN(HeldImageFormat)

#include "held_image_format.moc"
