// Barcode and QR-code reading with ZXing-cpp.
#pragma once

#include <QImage>
#include <QStringList>

namespace barcode_reader {

// The text payloads of the codes found in `image`, in the order the reader finds them, repeats
// included. Codes that carry binary data rather than text are left out. Light codes on a dark
// ground are read too, when nothing is found the usual way round.
QStringList read(const QImage &image);

} // namespace barcode_reader
