#pragma once

#include <QRectF>
#include <QString>

#include "calibration/certificate.h"

class QPainter;

namespace tqm {

// The certificate drawn on one page: title, result, the fields as a two-column table (label in
// Chinese and English, value), the module's settings, a line for the signature. `page` is in
// the painter's device pixels; the window's preview and the PDF draw alike.
void PaintCertificate(QPainter& painter, const Certificate& c, const QRectF& page);

// The certificate as an A4 PDF of one page, by Qt's own PDF writer. Needs a QGuiApplication
// (fonts); false with the reason in `why` when the file cannot be written.
bool SaveCertificatePdf(const Certificate& c, const QString& path, QString& why);

}  // namespace tqm
