/*
 * Paints the splash picture and the application icon in code, with no image files.
 * DrawSplashPicture passes one painter through the helpers from back to front, so what is drawn
 * later covers what came before. The helpers place things by fixed picture coordinates and leave
 * their pen, brush and font behind, so each sets what it needs before drawing. Text and pixmaps
 * need a running QGuiApplication.
 */
#include "app/widgets/artwork.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/widgets/app_fonts.h"

namespace tqm {

namespace {

void DrawBackground(QPainter& p, const QRect& r) {
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(18, 42, 78));
    sky.setColorAt(1.0, QColor(10, 96, 120));
    p.fillRect(r, sky);

    // A faint measuring grid, as on a chart recorder.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    // The lines start at 0 rather than at r's corner, so r has to begin at (0, 0), as image.rect()
    // does.
    for (int x = 0; x < r.width(); x += 40)
        p.drawLine(x, 0, x, r.height());
    for (int y = 0; y < r.height(); y += 40)
        p.drawLine(0, y, r.width(), y);

    // A temperature trace across the lower part.
    QPainterPath trace;
    trace.moveTo(0, 560);
    // Heights at steps of 40 pixels, from x = 40 to x = 840 for the 21 values. y grows downwards,
    // so the falling numbers draw a rising temperature.
    const int points[] = {552, 548, 530, 536, 512, 520, 498, 506, 490, 494, 480,
                          486, 470, 478, 468, 472, 460, 466, 462, 458, 455};
    int x = 0;
    for (int y : points) {
        x += 40;
        trace.lineTo(x, y);
    }
    p.setPen(QPen(QColor(255, 170, 60, 150), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
}

void DrawDinRail(QPainter& p) {
    // The gradient uses the painter's coordinates, not the shape's: 300 to 350 has to match the
    // top and bottom of the rail below.
    QLinearGradient metal(0, 300, 0, 350);
    metal.setColorAt(0.0, QColor(200, 204, 210));
    metal.setColorAt(0.5, QColor(150, 156, 164));
    metal.setColorAt(1.0, QColor(205, 210, 216));
    p.setPen(QPen(QColor(90, 95, 100), 1));
    p.setBrush(metal);
    p.drawRect(20, 300, 400, 50);
    p.setBrush(QColor(110, 115, 122));
    for (int x = 40; x < 420; x += 60)
        p.drawRoundedRect(x, 318, 30, 14, 6, 6);
}

void DrawTerminalRow(QPainter& p, int left, int top, int count) {
    for (int i = 0; i < count; ++i) {
        // Cells are 40 wide at a pitch of 44, which leaves gaps of 4; four of them span 3 * 44 +
        // 40 = 172 of the housing's 230.
        const QRect cell(left + i * 44, top, 40, 40);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(46, 139, 87));
        p.drawRect(cell);
        QRadialGradient screw(cell.center(), 14);
        screw.setColorAt(0.0, QColor(235, 235, 235));
        screw.setColorAt(1.0, QColor(140, 140, 140));
        p.setBrush(screw);
        p.drawEllipse(cell.center(), 13, 13);
        p.setPen(QPen(QColor(60, 60, 60), 3));
        // The screw's slot, from lower left to upper right.
        p.drawLine(cell.center() + QPoint(-8, 8), cell.center() + QPoint(8, -8));
    }
}

void DrawModule(QPainter& p) {
    const QRect body(110, 110, 230, 430);
    // Shadow, housing, front plate.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // Drawn before the housing, which then hides all of the shadow but a rim at the right and
    // bottom.
    p.drawRoundedRect(body.translated(10, 12), 14, 14);
    QLinearGradient housing(body.topLeft(), body.topRight());
    housing.setColorAt(0.0, QColor(225, 228, 232));
    housing.setColorAt(0.5, QColor(246, 247, 249));
    housing.setColorAt(1.0, QColor(205, 209, 214));
    p.setPen(QPen(QColor(120, 124, 130), 2));
    p.setBrush(housing);
    p.drawRoundedRect(body, 14, 14);

    DrawTerminalRow(p, body.left() + 27, body.top() + 16, 4);
    // QRect's bottom() is top + height - 1, here 539, so this row starts at 483 and keeps about
    // the same margin as the upper one.
    DrawTerminalRow(p, body.left() + 27, body.bottom() - 56, 4);

    const QRect plate(body.left() + 22, body.top() + 80, body.width() - 44, 260);
    p.setPen(QPen(QColor(30, 60, 110), 1));
    p.setBrush(QColor(28, 70, 140));
    p.drawRoundedRect(plate, 8, 8);

    p.setPen(Qt::white);
    p.setFont(ToolFont(22, true));
    p.drawText(QRect(plate.left(), plate.top() + 16, plate.width(), 40), Qt::AlignCenter,
               QStringLiteral("TQM8LK"));
    p.setFont(ToolFont(12));
    p.drawText(QRect(plate.left(), plate.top() + 60, plate.width(), 30), Qt::AlignCenter,
               QCoreApplication::translate("frmSplash", "温度变送模块"));
    p.setFont(ToolFont(9));
    p.drawText(QRect(plate.left(), plate.top() + 92, plate.width(), 24), Qt::AlignCenter,
               QStringLiteral("RS-485  Modbus RTU"));

    // Status lamps: power green, communication amber.
    const struct {
        const char* name = nullptr;
        QColor colour;
        int y = 0;
    } lamps[] = {{"PWR", QColor(60, 220, 90), 150}, {"COM", QColor(255, 180, 40), 190}};
    for (const auto& lamp : lamps) {
        const QPoint c(plate.left() + 50, plate.top() + lamp.y);
        QRadialGradient glow(c, 14);
        glow.setColorAt(0.0, lamp.colour.lighter(160));
        glow.setColorAt(0.6, lamp.colour);
        // The same colour with alpha 0, so the glow fades into the plate. The gradient's radius
        // equals the ellipse's, so the fade ends right at its edge.
        glow.setColorAt(1.0, QColor(lamp.colour.red(), lamp.colour.green(), lamp.colour.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 14, 14);
        // The lamp was drawn with NoPen, which would leave the label invisible.
        p.setPen(Qt::white);
        p.setFont(ToolFont(9, true));
        p.drawText(c.x() + 24, c.y() + 6, QString::fromLatin1(lamp.name));
    }

    // Terminal legend under the plate.
    p.setPen(QColor(60, 64, 70));
    p.setFont(ToolFont(8));
    // The plate ends at 449, so the legend takes 457 to 476 and fits above the lower terminals at
    // 483.
    p.drawText(QRect(body.left(), plate.bottom() + 8, body.width(), 20), Qt::AlignCenter,
               QStringLiteral("V+  V-  A  B"));
}

void DrawProbe(QPainter& p) {
    // Cable from the lower terminals to the probe.
    QPainterPath cable;
    cable.moveTo(300, 540);
    // The cable ends at (520, 500), the point the probe is drawn from below; move both together.
    cable.cubicTo(330, 620, 460, 600, 520, 500);
    p.setPen(QPen(QColor(30, 30, 30), 12, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    // A thinner, lighter stroke on the same path gives the cable its highlight.
    p.setPen(QPen(QColor(80, 80, 80), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);

    // Stainless tube with a cable gland, pointing up to the right.
    p.save();
    p.translate(520, 500);
    // A negative angle turns counter-clockwise, so the local x axis runs up to the right. The
    // tube's far end, 218 along it, lands near (645, 321).
    p.rotate(-55);
    QLinearGradient steel(0, -14, 0, 14);
    steel.setColorAt(0.0, QColor(170, 175, 182));
    steel.setColorAt(0.5, QColor(250, 250, 252));
    steel.setColorAt(1.0, QColor(140, 146, 154));
    p.setPen(QPen(QColor(90, 95, 100), 1));
    p.setBrush(QColor(50, 50, 55));
    p.drawRoundedRect(QRectF(-6, -18, 36, 36), 6, 6);
    p.setBrush(steel);
    // The tube starts at 28, inside the gland that ends at 30, so no gap shows between them.
    p.drawRoundedRect(QRectF(28, -11, 190, 22), 10, 10);
    // Without this the module and the title, drawn next, would be shifted and rotated too.
    p.restore();
}

void DrawTitle(QPainter& p) {
    p.setPen(Qt::white);
    p.setFont(ToolFont(40, true));
    p.drawText(QRect(430, 90, 350, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TQM8LK"));
    p.setFont(ToolFont(20));
    p.drawText(QRect(432, 165, 350, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QCoreApplication::translate("frmSplash", "温度变送模块"));
    p.setPen(QColor(180, 220, 240));
    p.setFont(ToolFont(13));
    p.drawText(QRect(432, 215, 350, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QCoreApplication::translate("frmSplash", "调试软件"));
    p.setFont(ToolFont(10));
    p.drawText(QRect(432, 250, 350, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("-40 ~ 125 ℃   RS-485 / Modbus RTU"));
}

}  // namespace

QImage DrawSplashPicture() {
    QImage image(kSplashPictureSize, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A new QImage holds uninitialised pixels; the background fills all of them, so it has to come
    // first.
    DrawBackground(p, image.rect());
    DrawDinRail(p);
    DrawProbe(p);
    // Comes after the probe so that the housing covers the cable's upper end at its lower edge.
    DrawModule(p);
    DrawTitle(p);
    return image;
}

QImage DrawAppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Clears the uninitialised pixels, and keeps the area outside the rounded corners transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 24 x 24 grid, scaled to the size asked for.
    p.scale(size / 24.0, size / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(28, 70, 140));
    // At size 48 a unit is 2 pixels, so the square runs from 1 to 47.
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);
    // Thermometer: white tube and bulb, red column.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(9.5, 3, 5, 14), 2.5, 2.5);
    p.drawEllipse(QPointF(12, 18), 4.5, 4.5);
    p.setBrush(QColor(220, 40, 40));
    // The column reaches down to 17 and the red bulb up to 15, so the two join.
    p.drawRect(QRectF(11, 8, 2, 9));
    p.drawEllipse(QPointF(12, 18), 3, 3);
    // Scale marks.
    p.setPen(QPen(Qt::white, 1));
    // Four marks, at 5.5, 8.5, 11.5 and 14.5; their pen width is scaled with the grid.
    for (int y = 5; y <= 14; y += 3)
        p.drawLine(QPointF(16, y + 0.5), QPointF(18.5, y + 0.5));
    return image;
}

QIcon AppIcon() {
    return QIcon(QPixmap::fromImage(DrawAppIconImage()));
}

}  // namespace tqm
