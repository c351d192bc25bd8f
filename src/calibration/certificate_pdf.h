#pragma once

#include <QRectF>
#include <QString>

#include "calibration/certificate.h"

class QPainter;

namespace tqm {

// The certificate drawn on pages: on each, the title, the certificate's number and "Page x of
// y"; the fields as a two-column table (label in Chinese and English, value, both wrapped where
// long), the module's settings, and on the last page a line for the signature and the end
// mark. `page` is in the painter's device pixels; the window's preview and the PDF draw alike.
int CertificatePageCount(QPainter& painter, const Certificate& c, const QRectF& page);
void PaintCertificatePage(QPainter& painter, const Certificate& c, const QRectF& page, int index);
// The first page.
void PaintCertificate(QPainter& painter, const Certificate& c, const QRectF& page);

// The certificate as an A4 PDF, by Qt's own PDF writer. Needs a QGuiApplication (fonts); false
// with the reason in `why` when the file cannot be written.
bool SaveCertificatePdf(const Certificate& c, const QString& path, QString& why);

}  // namespace tqm
