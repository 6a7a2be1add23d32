#include "barcode_reader.h"

// Payloads as UTF-8 text rather than the library's older wide strings.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "platform/grey_image.h"

namespace barcode_reader {

QStringList read(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage grey = greyOnWhite(image);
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

} // namespace barcode_reader
