/*
 * Turns a certificate into rows with measured heights, breaks them into pages and draws those
 * pages with whatever painter it is given. Counting and painting each run the same layout again,
 * so they agree on the page breaks only when given the same certificate, page rectangle and
 * painter device. Rows point into the certificate's own field lists, which must stay unchanged
 * while a layout is in use. Saving sets up an A4 writer, asks for the page count, then paints the
 * pages in order on one painter.
 */
#include "calibration/certificate_pdf.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <algorithm>
#include <cmath>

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

// One row of the table: a field, or (field null) a heading.
struct Row {
    const CertificateField* field = nullptr;
    QString heading;
    double height = 0;
};

// Everything is laid out in hundredths of the page's width, so the preview and the PDF
// (whatever their resolution) look the same.
struct Geometry {
    // Initialised in this order, and later members are computed from earlier ones (labelWidth from
    // width, endBlock from u and row), so moving a declaration would read a value not yet set.
    double u, left, width, labelWidth, row, top, bottom, endBlock;
    double scale;
    // A size in hundredths becomes pixels through u and points through scale, the device's pixels
    // per point. On A4 at 300 dpi the page is about 2480 pixels wide, so u is 24.8, scale is 4.17
    // and points(1.6) gives about 9.5.
    double points(double hundredths) const { return hundredths * u / scale; }

    // The title lines end 20 u below the page's top, so rows starting at 22 u clear them. endBlock
    // adds up the same steps that PaintCertificatePage takes for the signature and the end mark: 4
    // + 3.1 + 3 + 3.1 = 13.2 u. Change both together.
    Geometry(const QPainter& p, const QRectF& page)
        : u(page.width() / 100.0),
          left(page.left() + 8 * u),
          width(page.width() - 16 * u),
          labelWidth(width * 0.45),
          row(3.1 * u),
          top(page.top() + 22 * u),
          bottom(page.bottom() - 6 * u),
          endBlock(4 * u + row + 3 * u + row),
          scale(p.device()->logicalDpiY() / 72.0) {}
};

QString Label(const CertificateField& f) {
    return f.zh == f.en ? f.en : f.zh + QStringLiteral("  ") + f.en;
}

// Measures with the table's font on the painter's own device, since text metrics depend on its
// resolution. The painter is left with that font, so callers set theirs afterwards. There is at
// least one page in the result, even for a certificate without fields.
std::vector<std::vector<Row>> Layout(QPainter& p, const Certificate& c, const Geometry& g) {
    std::vector<Row> rows;
    p.setFont(PageFont(g.points(1.6), false));
    const QFontMetricsF metrics(p.font(), p.device());
    // A row is one line high, and a line taller for every line its text wraps onto. The
    // lines are counted against the same text unwrapped: a line with Chinese in it is taller
    // than the Latin font's own line height.
    const auto height = [&](const QString& text, double width) {
        const int flags = Qt::AlignLeft | Qt::TextWordWrap;
        const double one = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), flags, text).height();
        const double wrapped = metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
        // Text that measures three times its unwrapped height counts as three lines and gets g.row
        // plus two more line heights. Empty text can measure zero, which would divide by zero, so
        // it counts as one line.
        const long lines = one > 0 ? std::max(1L, std::lround(wrapped / one)) : 1L;
        return g.row + static_cast<double>(lines - 1) * one;
    };
    const auto table = [&](const std::vector<CertificateField>& fields) {
        for (const CertificateField& f : fields) {
            // A reason is listed only when there is one; other fields keep their row even with an
            // empty value.
            if (f.key == QLatin1String("reason") && f.value.isEmpty())
                continue;
            Row r;
            r.field = &f;
            // The taller of label and value decides. The widths must match those used for drawing,
            // where the label also stops one u short of the value column.
            r.height = std::max(height(Label(f), g.labelWidth - g.u),
                                height(f.Shown(), g.width - g.labelWidth));
            rows.push_back(r);
        }
    };
    table(c.fields);
    Row heading;
    heading.heading = QStringLiteral("模块设置  Module settings");
    heading.height = g.row + 2 * g.u;
    rows.push_back(heading);
    table(c.settings);

    std::vector<std::vector<Row>> pages(1);
    double y = g.top;
    for (const Row& r : rows) {
        // A row is never split. One too tall for any page still goes onto an empty page, because
        // breaking before it again would only leave a blank page behind.
        if (y + r.height > g.bottom && !pages.back().empty()) {
            pages.emplace_back();
            y = g.top;
        }
        pages.back().push_back(r);
        y += r.height;
    }
    // The signature and the end mark stay on the last page.
    if (y + g.endBlock > g.bottom)
        pages.emplace_back();
    return pages;
}

const CertificateField* Find(const Certificate& c, const char* key) {
    return c.Find(QLatin1String(key));
}

}  // namespace

int CertificatePageCount(QPainter& p, const Certificate& c, const QRectF& page) {
    return static_cast<int>(Layout(p, c, Geometry(p, page)).size());
}

void PaintCertificatePage(QPainter& p, const Certificate& c, const QRectF& page, int index) {
    const Geometry g(p, page);
    const std::vector<std::vector<Row>> pages = Layout(p, c, g);
    // An index outside the layout draws nothing.
    if (index < 0 || index >= static_cast<int>(pages.size()))
        return;
    double y = page.top() + 6 * g.u;
    p.setPen(Qt::black);
    p.setFont(PageFont(g.points(3.2), true));
    p.drawText(QRectF(g.left, y, g.width, 6 * g.u), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("校准证书  Calibration Certificate"));
    y += 7 * g.u;
    p.setFont(PageFont(g.points(1.8), false));
    p.drawText(QRectF(g.left, y, g.width, 3 * g.u), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("TQM8LK 温度变送模块  TQM8LK temperature transmitter module"));
    y += 4 * g.u;
    // The certificate's identification and its page on every page.
    const CertificateField* number = Find(c, "certificate");
    p.setFont(PageFont(g.points(1.5), false));
    p.drawText(
        QRectF(g.left, y, g.width, 3 * g.u), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("证书编号 Certificate number: %1").arg(number ? number->value : QString()));
    p.drawText(QRectF(g.left, y, g.width, 3 * g.u), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("第 %1 页 共 %2 页  Page %1 of %2").arg(index + 1).arg(pages.size()));
    y = g.top;

    for (const Row& r : pages[static_cast<std::size_t>(index)]) {
        if (r.field == nullptr) {
            p.setPen(Qt::black);
            p.setFont(PageFont(g.points(2.0), true));
            p.drawText(QRectF(g.left, y + 2 * g.u, g.width, g.row),
                       Qt::AlignLeft | Qt::AlignVCenter, r.heading);
            y += r.height;
            continue;
        }
        const CertificateField& f = *r.field;
        const bool result = f.key == QLatin1String("result");
        // Width 0 is a cosmetic pen, one device pixel wide at any resolution.
        p.setPen(QPen(Qt::gray, 0));
        p.drawLine(QPointF(g.left, y + r.height), QPointF(g.left + g.width, y + r.height));
        // The colour follows c.passed and not the text of the result, so a pass with uncertainty
        // is green when the certificate counts it as passed.
        p.setPen(result ? (c.passed ? QColor(0, 110, 0) : QColor(170, 0, 0)) : Qt::black);
        p.setFont(PageFont(g.points(1.6), false));
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        p.drawText(QRectF(g.left, y, g.labelWidth - g.u, r.height), flags, Label(f));
        p.setFont(PageFont(g.points(1.6), result));
        p.drawText(QRectF(g.left + g.labelWidth, y, g.width - g.labelWidth, r.height), flags,
                   f.Shown());
        y += r.height;
    }
    // Only the last page goes on to the signature. Layout has already made sure that endBlock fits
    // below its last row.
    if (index + 1 != static_cast<int>(pages.size()))
        return;
    y += 4 * g.u;
    p.setPen(Qt::black);
    p.setFont(PageFont(g.points(1.6), false));
    const CertificateField* by = Find(c, "authoriser");
    p.drawText(QRectF(g.left, y, g.width, g.row), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("签名  Signature: ______________________   %1")
                   .arg(by && !by->value.isEmpty() ? by->value : QString()));
    y += g.row + 3 * g.u;
    p.drawText(QRectF(g.left, y, g.width, g.row), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("—— 证书结束  End of certificate ——"));
}

void PaintCertificate(QPainter& p, const Certificate& c, const QRectF& page) {
    PaintCertificatePage(p, c, page, 0);
}

bool SaveCertificatePdf(const Certificate& c, const QString& path, QString& why) {
    {
        // Tries the path first, for the sake of the system's own error text, which a failed
        // painter.begin() does not give. This creates the file or empties an existing one, and the
        // scope closes it before the writer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            why = probe.errorString();
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // No margins here: Geometry keeps its own, as shares of the full sheet's width.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Set before width() and height() are read below, since both are in pixels at this resolution.
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Calibration certificate"));
    writer.setCreator(QStringLiteral("tqm8lk"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        why = QStringLiteral("cannot write the PDF");
        return false;
    }
    const QRectF page(0, 0, writer.width(), writer.height());
    const int pages = CertificatePageCount(painter, c, page);
    for (int i = 0; i < pages; ++i) {
        // begin() has already started the first page, so a new one is asked for only between
        // pages.
        if (i > 0)
            writer.newPage();
        PaintCertificatePage(painter, c, page, i);
    }
    // Ending the painter finishes the document.
    painter.end();
    return true;
}

}  // namespace tqm
