// The pipelines once with the real engines (Tesseract, ZXing, the difference
// hash, the sensitive-text patterns) on images rendered here.
#include <QFont>
#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "core/ocr.h"
#include "core/perceptual.h"
#include "core/sensitive.h"
#include "store_keeping_fixture.h"

using namespace store_testing;

namespace {

QString renderText(const QString &path, const QStringList &lines)
{
    QImage image(1200, 120 + 80 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(60, 100 + 80 * i, lines.at(i));
    painter.end();
    image.save(path, "PNG");
    return path;
}

QString renderQr(const QString &path, const QString &payload)
{
    const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(payload.toStdString(), 300, 300);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x)
            image.scanLine(y)[x] = matrix.get(x, y) ? 0 : 255;
    }
    image.save(path, "PNG");
    return path;
}

} // namespace

TEST_F(KeepingTest, RealEnginesFillInTextCodesKindsAndHashes)
{
    const QString invoice = renderText(sources + "/invoice.png", {"Invoice 2024", "Total due 42 EUR"});
    const QString secret = renderText(sources + "/secret.png", {"Settings", "password: hunter2secret"});
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N");
    const QString qr = renderQr(sources + "/qr.png", token);

    StoreDependencies deps = keepingDependencies();
    deps.analysers.recognizeText = [](const QString &path) { return ocr::recognizeFile(path).text; };
    deps.analysers.barcodes = [](const QString &path) { return ocr::barcodesInFile(path); };
    deps.analysers.perceptualHash = [](const QString &path) { return quint64(perceptual::hash(path)); };
    deps.analysers.sensitiveKinds = [](const QString &text) { return sensitive::kinds(text); };
    Store store(std::move(deps));
    store.settings().setAutomationRules({[] {
        AutomationRule r;
        r.containsText = QStringLiteral("invoice");
        r.tag = QStringLiteral("billing");
        return r;
    }()});
    Database &db = store.database();
    const qint64 invoiceID = insert(db, sources, {.name = "invoice.png", .date = noon});
    const qint64 secretID = insert(db, sources, {.name = "secret.png", .date = noon - 1});
    const qint64 qrID = insert(db, sources, {.name = "qr.png", .date = noon - 2});

    store.startOCR();
    store.startHashing();
    ASSERT_TRUE(testing_support::waitFor([&] { return db.pendingOCR(1).isEmpty() && store.ocrRemaining() == 0; }, 60000));
    ASSERT_TRUE(testing_support::waitFor([&] { return db.pendingHash(1).isEmpty(); }, 20000));
    ASSERT_TRUE(testing_support::waitFor([&] { return store.status() == "Applied automatic rules"; }, 5000));

    const Shot a = shotWithID(store, invoiceID);
    EXPECT_TRUE(a.ocr.contains("Invoice 2024")) << a.ocr.toStdString();
    EXPECT_TRUE(a.sensitive.isEmpty());
    EXPECT_EQ(a.tags, QStringList{"billing"});
    EXPECT_EQ(a.phash, perceptual::hash(invoice));
    EXPECT_NE(a.phash, 0);

    const Shot b = shotWithID(store, secretID);
    EXPECT_EQ(b.sensitive, QStringList{"Password"}) << b.ocr.toStdString();
    EXPECT_EQ(b.phash, perceptual::hash(secret));

    const Shot c = shotWithID(store, qrID);
    EXPECT_EQ(c.barcodes, QStringList{token});
    EXPECT_EQ(c.sensitive, QStringList{"Token"});
    EXPECT_EQ(c.phash, perceptual::hash(qr));
}
