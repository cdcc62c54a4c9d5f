#pragma once
// A receipt drawn with QPainter: the same drawing makes the picture (PNG, clipboard) and the
// one-page PDF, whose text stays text.

#include <QImage>
#include <QSizeF>
#include <QString>

#include "platform/Documents.h"

class QPainter;

namespace desktop {

// The receipt's size in points.
QSizeF receiptSize(const platform::Receipt& receipt);
void paintReceipt(QPainter& p, const platform::Receipt& receipt);
// The receipt at `scale` pixels per point, on white.
QImage receiptImage(const platform::Receipt& receipt, qreal scale = 2);
// A PDF page of the receipt's size; false with the reason when it cannot be written.
bool writeReceiptPdf(const platform::Receipt& receipt, const QString& path, QString* error);

}  // namespace desktop
