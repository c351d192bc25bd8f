/*
 * Draws a certificate from top to bottom on a painter, and saves that same drawing as a PDF.
 * PaintCertificate takes lengths and font sizes from the page's width and moves one running `y`
 * down past each block, so the order of its statements is the layout. SaveCertificatePdf tests the
 * path, sets up the page and resolution, and only then starts the painter and passes the whole
 * sheet as the page.
 */
#include "calibration/certificate_pdf.h"

#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace tqm {

namespace {

// Latin text and digits in DejaVu Sans: the CJK fonts' digits reach the PDF without a text
// mapping, so a reader (pdftotext, a search, copy and paste) would lose the values. The Chinese
// labels fall back to a CJK font. No ligatures: "fi" stays two letters for the same reason.
QFont PageFont(double points, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                   QStringLiteral("SimSun")});
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

void PaintCertificate(QPainter& p, const Certificate& c, const QRectF& page) {
    // Everything is laid out in hundredths of the page's width, so the preview and the PDF
    // (whatever their resolution) look the same.
    const double u = page.width() / 100.0;
    // Device pixels per point, needed because fonts are sized in points and the layout in pixels.
    // On A4 at 300 dpi the page is about 2480 pixels wide, so u is 24.8 and scale 4.17;
    // points(1.6) is then about 9.5 points.
    const double scale = p.device()->logicalDpiY() / 72.0;
    const auto points = [&](double hundredths) { return hundredths * u / scale; };
    double y = page.top() + 6 * u;
    const double left = page.left() + 8 * u;
    const double width = page.width() - 16 * u;

    p.setPen(Qt::black);
    p.setFont(PageFont(points(3.2), true));
    p.drawText(QRectF(left, y, width, 6 * u), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("校准证书  Calibration Certificate"));
    y += 7 * u;
    p.setFont(PageFont(points(1.8), false));
    p.drawText(QRectF(left, y, width, 3 * u), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("TQM8LK 温度变送模块  TQM8LK temperature transmitter module"));
    y += 5 * u;

    const double row = 3.1 * u;
    const double labelWidth = width * 0.45;
    // Shared by the fields and the settings. It captures `y` by reference, so each table leaves
    // `y` below its last row for what follows.
    const auto table = [&](const std::vector<CertificateField>& fields) {
        for (const CertificateField& f : fields) {
            // An empty reason takes no row. Other empty values keep theirs and show a dash.
            if (f.key == QLatin1String("reason") && f.value.isEmpty())
                continue;
            const bool result = f.key == QLatin1String("result");
            // A pen of width 0 draws a line one pixel wide at any resolution.
            p.setPen(QPen(Qt::gray, 0));
            p.drawLine(QPointF(left, y + row), QPointF(left + width, y + row));
            p.setPen(result ? (c.passed ? QColor(0, 110, 0) : QColor(170, 0, 0)) : Qt::black);
            p.setFont(PageFont(points(1.6), false));
            // MakeCertificate gives settings the register name as both labels; it is printed once.
            const QString label = f.zh == f.en ? f.en : f.zh + QStringLiteral("  ") + f.en;
            p.drawText(QRectF(left, y, labelWidth, row), Qt::AlignLeft | Qt::AlignVCenter, label);
            p.setFont(PageFont(points(1.6), result));
            p.drawText(QRectF(left + labelWidth, y, width - labelWidth, row),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, f.Shown());
            y += row;
        }
    };
    table(c.fields);
    y += 2 * u;
    p.setPen(Qt::black);
    p.setFont(PageFont(points(2.0), true));
    p.drawText(QRectF(left, y, width, row), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("模块设置  Module settings"));
    y += row;
    table(c.settings);
    y += 6 * u;
    p.setPen(Qt::black);
    p.setFont(PageFont(points(1.6), false));
    p.drawText(QRectF(left, y, width, row), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("签名  Signature: ______________________"));
}

bool SaveCertificatePdf(const Certificate& c, const QString& path, QString& why) {
    {
        // Opening the file first gives a system error text for `why`, which QPainter::begin does
        // not supply. The block closes the file again before the writer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            why = probe.errorString();
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the writer's width and height cover the whole sheet; PaintCertificate leaves
    // its own borders. Both sizes depend on the resolution, so it is set before they are read.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Calibration certificate"));
    writer.setCreator(QStringLiteral("tqm8lk"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        why = QStringLiteral("cannot write the PDF");
        return false;
    }
    PaintCertificate(painter, c, QRectF(0, 0, writer.width(), writer.height()));
    painter.end();
    return true;
}

}  // namespace tqm
