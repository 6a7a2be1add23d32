#include "barcode_reader.h"

// Payloads as UTF-8 text rather than the library's older wide strings.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "platform/grey_image.h"

namespace barcode_reader {

namespace {

QStringList readGrey(const QImage &grey)
{
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList payloads;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid() || result.contentType() == ZXing::ContentType::Binary)
            continue;
        payloads.append(QString::fromStdString(result.text()));
    }
    return payloads;
}

} // namespace

QStringList read(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage grey = greyOnWhite(image);
    QStringList payloads = readGrey(grey);
    if (!payloads.isEmpty())
        return payloads;
    // The library looks for dark modules on a light ground only, and dark
    // themes show codes the other way round.
    grey.invertPixels();
    return readGrey(grey);
}

} // namespace barcode_reader
