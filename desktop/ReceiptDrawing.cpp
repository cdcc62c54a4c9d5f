/*
 * Draws a receipt from top to bottom in fixed units: title band, amount and code, one line per
 * row, then the footer. receiptSize() and paintReceipt() use the same height constants, so a
 * change to the layout must keep them in step. The picture and the PDF both size their surface
 * with the first and draw with the second; only the scale differs.
 */
#include "desktop/ReceiptDrawing.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "desktop/Fonts.h"

namespace desktop {

namespace {

constexpr qreal kWidth = 360;
constexpr qreal kMargin = 24;
constexpr qreal kBand = 64;    // the title band
constexpr qreal kAmount = 96;  // amount and code
constexpr qreal kRow = 36;
constexpr qreal kFooter = 56;

const QColor kBrand(0x00, 0x69, 0x5C);
const QColor kPaid(0, 191, 165);
const QColor kRefused(255, 0, 0);
const QColor kCaption(0x77, 0x77, 0x77);
const QColor kText(0x21, 0x21, 0x21);
const QColor kLine(0xEE, 0xEE, 0xEE);

QFont font(qreal size, bool medium = false) {
    return toQFont(medium ? ui::Font::named("HelveticaNeue-Medium", size) : ui::Font::system(size));
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The height grows with the rows: 64 + 96 + 56 = 216 without any, and 396 with five.
QSizeF receiptSize(const platform::Receipt& r) {
    return {kWidth, kBand + kAmount + kRow * static_cast<qreal>(r.rows.size()) + kFooter};
}

void paintReceipt(QPainter& p, const platform::Receipt& r) {
    const QSizeF size = receiptSize(r);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    p.fillRect(QRectF(0, 0, kWidth, kBand), kBrand);
    p.setPen(Qt::white);
    p.setFont(font(19, true));
    p.drawText(QRectF(kMargin, 0, kWidth - 2 * kMargin, kBand), Qt::AlignCenter, q(r.title));

    // The amount takes 76 to 120 and the code 122 to 148, both inside the block that ends at 160.
    // Taller text boxes need a larger kAmount, since y is then set to the block's end whatever was
    // drawn.
    qreal y = kBand + 12;
    p.setPen(r.paid ? kPaid : kRefused);
    p.setFont(font(28, true));
    p.drawText(QRectF(kMargin, y, kWidth - 2 * kMargin, 44), Qt::AlignCenter, q(r.amount));
    y += 46;
    p.setPen(kText);
    p.setFont(font(16, true));
    p.drawText(QRectF(kMargin, y, kWidth - 2 * kMargin, 26), Qt::AlignCenter, q(r.code));
    y = kBand + kAmount;

    p.setFont(font(14));
    for (const auto& row : r.rows) {
        p.fillRect(QRectF(kMargin, y, kWidth - 2 * kMargin, 1), kLine);
        const QRectF cell(kMargin, y, kWidth - 2 * kMargin, kRow);
        p.setPen(kCaption);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, q(row.caption));
        p.setPen(kText);
        // The value gets the right 62% of the cell: of 312 units, about 193. Longer text loses its
        // middle, so both the start and the end of a long reference stay readable.
        const QRectF value = cell.adjusted(cell.width() * 0.38, 0, 0, 0);
        p.drawText(value, Qt::AlignRight | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(q(row.value), Qt::ElideMiddle, static_cast<int>(value.width())));
        y += kRow;
    }
    // Here y is 160 + 36 per row, so the footer's 56 units end exactly at the height from
    // receiptSize().
    p.fillRect(QRectF(kMargin, y, kWidth - 2 * kMargin, 1), kLine);
    p.setPen(kCaption);
    p.setFont(font(13));
    p.drawText(QRectF(kMargin, y, kWidth - 2 * kMargin, kFooter), Qt::AlignCenter,
               QStringLiteral("Cảm ơn quý khách"));
}

QImage receiptImage(const platform::Receipt& r, qreal scale) {
    const QSizeF size = receiptSize(r);
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so drawing stays in receipt units: at scale 2 a receipt of
    // 360 × 396 fills 720 × 792 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter p(&image);
    paintReceipt(p, r);
    return image;
}

bool writeReceiptPdf(const platform::Receipt& r, const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    {
        // The inner scope ends the painter first and then the writer, both before the file's error
        // state is read below.
        QPdfWriter pdf(&file);
        pdf.setTitle(q(r.title + " " + r.code));
        pdf.setCreator(QStringLiteral("farepay"));
        // One point per unit: the page is the receipt.
        pdf.setResolution(72);
        // ExactMatch keeps the receipt's own size instead of letting Qt snap to a standard paper
        // size close to it.
        pdf.setPageSize(QPageSize(receiptSize(r), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&pdf)) {
            if (error) *error = QStringLiteral("PDF");
            return false;
        }
        paintReceipt(p, r);
    }
    // Drawing reports no write errors itself; QFile remembers a failed write, such as on a full
    // disk, and it is picked up here.
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace desktop
