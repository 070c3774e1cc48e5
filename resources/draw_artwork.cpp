// Draws the program's pictures (logos, emblem, pump, button icons) as PNG files,
// once at their size and once at twice their size for high-density screens.
// The PNGs are committed; run this only to change the artwork:
//   cmake --build BUILD --target korvath_draw_artwork
//   QT_QPA_PLATFORM=offscreen BUILD/bin/korvath_draw_artwork resources/artwork
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <functional>

namespace {

// The palette all drawings share: the emblem is painted in Blue, Navy and Teal, and the button
// icons in Grey, Orange, Green and Blue.
const QColor Navy(0x1f, 0x3a, 0x5f);
const QColor Blue(0x2b, 0x6c, 0xb0);
const QColor Teal(0x1e, 0x8c, 0x7e);
const QColor Grey(0x5f, 0x6b, 0x7a);
const QColor Orange(0xd9, 0x5f, 0x2b);
const QColor Green(0x2e, 0x8b, 0x3e);

using Drawing = std::function<void(QPainter&)>;

void save(const QString& folder, const QString& name, QSize size, const Drawing& draw) {
    for (int scale : {1, 2}) {
        // A new QImage holds uninitialized pixels, so the transparent fill is what leaves
        // everything outside the shapes see-through in the alpha channel.
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Scaling the painter instead of the coordinates lets every drawing work in 1x pixels: at
        // scale 2 a 32 x 32 icon fills a 64 x 64 image, and its point (16, 16) lands at (32, 32).
        p.scale(scale, scale);
        draw(p);
        // The painter is ended before the save so that all its painting is finished on the image
        // that gets written.
        p.end();
        const QString file = scale == 1 ? name + ".png" : name + "@2x.png";
        // A picture that cannot be written stops the program through qFatal, so a run never ends
        // with one size of a picture missing unnoticed.
        if (!image.save(QDir(folder).filePath(file)))
            qFatal("cannot write %s", qPrintable(file));
    }
}

// The weight arrives as an int holding a QFont::Weight value and is cast back; spacing is
// absolute, in pixels, and set only when non-zero, so font(34, QFont::Bold, 3) puts 3 extra pixels
// between letters.
QFont font(int pixelSize, int weight, qreal spacing = 0) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// A controller chip with a download arrow: the program's emblem.
void drawEmblem(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Blue);
    g.setColorAt(1, Navy);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.18, r.width() * 0.18);

    // u is one sixteenth of the width, so the emblem sits on a 16 x 16 grid with the chip from 4u
    // to 12u; for the 56-pixel emblem of the maker's logo u is 3.5 pixels.
    const qreal u = r.width() / 16.0;
    const QRectF chip(r.left() + 4 * u, r.top() + 4 * u, 8 * u, 8 * u);
    p.setPen(QPen(Qt::white, u * 0.8, Qt::SolidLine, Qt::RoundCap));
    // Three leads per side, at 2u, 4u and 6u from the chip's corner, each 1.6u long and meeting
    // the chip's edge.
    for (int i = 0; i < 3; ++i) {
        const qreal at = chip.left() + (2 + 2 * i) * u;
        p.drawLine(QPointF(at, chip.top() - 1.6 * u), QPointF(at, chip.top()));
        p.drawLine(QPointF(at, chip.bottom()), QPointF(at, chip.bottom() + 1.6 * u));
        const qreal y = chip.top() + (2 + 2 * i) * u;
        p.drawLine(QPointF(chip.left() - 1.6 * u, y), QPointF(chip.left(), y));
        p.drawLine(QPointF(chip.right(), y), QPointF(chip.right() + 1.6 * u, y));
    }
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(chip, u, u);

    // The arrow's shaft is 2u wide from 1.4u to 4.2u below the chip's top, and its head 4.8u wide
    // with the point at 6.8u, inside the 8u chip.
    QPainterPath arrow;
    const qreal cx = chip.center().x();
    arrow.moveTo(cx - 1 * u, chip.top() + 1.4 * u);
    arrow.lineTo(cx + 1 * u, chip.top() + 1.4 * u);
    arrow.lineTo(cx + 1 * u, chip.top() + 4.2 * u);
    arrow.lineTo(cx + 2.4 * u, chip.top() + 4.2 * u);
    arrow.lineTo(cx, chip.top() + 6.8 * u);
    arrow.lineTo(cx - 2.4 * u, chip.top() + 4.2 * u);
    arrow.lineTo(cx - 1 * u, chip.top() + 4.2 * u);
    arrow.closeSubpath();
    p.setBrush(Teal);
    p.drawPath(arrow);
}

// The maker's logo: emblem and word mark, for a picture 369 x 85 pixels.
void drawMakerLogo(QPainter& p) {
    // The 56-pixel emblem at y 14 leaves 14 pixels above and 15 below in the 85-pixel height.
    drawEmblem(p, QRectF(28, 14, 56, 56));
    p.setPen(Navy);
    p.setFont(font(34, QFont::Bold, 3));
    p.drawText(QRectF(100, 10, 260, 42), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("KORVATH"));
    p.setPen(QPen(Teal, 2));
    p.drawLine(QPointF(102, 54), QPointF(330, 54));
    p.setPen(Grey);
    p.setFont(font(11, QFont::DemiBold, 2));
    p.drawText(QRectF(102, 57, 260, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("PUMP CONTROLLER SERVICE"));
}

// The customer's logo (KALDEN): a shield with a wave, for 108 x 88 pixels.
void drawCustomerLogo(QPainter& p) {
    // The shield is symmetric about x 54, the middle of the 108-pixel width, and reaches down to y
    // 62.
    QPainterPath shield;
    shield.moveTo(54, 4);
    shield.lineTo(80, 12);
    shield.cubicTo(80, 38, 72, 52, 54, 62);
    shield.cubicTo(36, 52, 28, 38, 28, 12);
    shield.closeSubpath();
    QLinearGradient g(QPointF(54, 4), QPointF(54, 62));
    g.setColorAt(0, QColor(0x2f, 0xa8, 0x84));
    g.setColorAt(1, QColor(0x14, 0x6b, 0x55));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shield);

    QPainterPath wave;
    wave.moveTo(36, 34);
    wave.cubicTo(44, 26, 50, 42, 58, 34);
    wave.cubicTo(64, 28, 68, 30, 72, 32);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
    p.setPen(QPen(QColor(255, 255, 255, 170), 2.2, Qt::SolidLine, Qt::RoundCap));
    // The second wave is the first moved 9 pixels down, thinner and at alpha 170 of 255.
    p.drawPath(wave.translated(0, 9));

    p.setPen(QColor(0x14, 0x4d, 0x40));
    p.setFont(font(15, QFont::Black, 1.5));
    // The name is centred across the whole width in the 22 pixels under the shield.
    p.drawText(QRectF(0, 64, 108, 22), Qt::AlignCenter, QStringLiteral("KALDEN"));
}

// A pump with its impeller: the splash's picture of what the program serves.
void drawPump(QPainter& p) {
    // The pump body is a Navy disc of radius 26 with a white disc of radius 20 on it, leaving a
    // 6-pixel ring.
    const QPointF c(30, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawRoundedRect(QRectF(38, 6, 22, 12), 2, 2); // outlet
    p.drawRoundedRect(QRectF(8, 58, 44, 5), 2, 2);  // foot
    p.drawEllipse(c, 26, 26);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 20, 20);
    p.setBrush(Teal);
    for (int i = 0; i < 6; ++i) {
        QPainterPath blade;
        blade.moveTo(0, -3);
        blade.cubicTo(8, -6, 15, -2, 17, 5);
        blade.cubicTo(12, 1, 6, 1, 0, 3);
        blade.closeSubpath();
        // save and restore keep the translate and rotate from piling up, so blade i turns exactly
        // i times 60 degrees about the centre.
        p.save();
        p.translate(c);
        p.rotate(i * 60);
        p.drawPath(blade);
        p.restore();
    }
    p.setBrush(Navy);
    p.drawEllipse(c, 4.5, 4.5);
}

void drawGear(QPainter& p) {
    QPainterPath gear;
    const QPointF c(16, 16);
    const int teeth = 8;
    // Each tooth takes four points, two at radius 14.5 and two at 11, 11.25 degrees apart; the
    // 6-degree offset starts point 0 at -6 degrees.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal a = qDegreesToRadians(i * 360.0 / (teeth * 4) - 6);
        const qreal radius = (i % 4 == 0 || i % 4 == 1) ? 14.5 : 11;
        const QPointF pt(c.x() + radius * qCos(a), c.y() + radius * qSin(a));
        i == 0 ? gear.moveTo(pt) : gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(Grey);
    // Subtracting the hole from the path leaves it transparent instead of painting over it.
    p.drawPath(gear.subtracted(hole));
}

void drawDevice(QPainter& p) {
    // A 30-pixel emblem with a one-pixel margin, so u here is 1.875.
    drawEmblem(p, QRectF(1, 1, 30, 30));
}

void drawExit(QPainter& p) {
    p.setPen(QPen(Grey, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath door;
    // The door outline stays open on the right between y 8 and 24, where the orange arrow leaves
    // it.
    door.moveTo(17, 8);
    door.lineTo(17, 4);
    door.lineTo(5, 4);
    door.lineTo(5, 28);
    door.lineTo(17, 28);
    door.lineTo(17, 24);
    p.drawPath(door);
    p.setPen(QPen(Orange, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(11, 16), QPointF(27, 16));
    p.drawPolyline(QPolygonF({QPointF(22, 10.5), QPointF(27.5, 16), QPointF(22, 21.5)}));
}

// A round button face, the pen set for its white sign.
void drawFace(QPainter& p, const QColor& color) {
    // The white pen is left set so the caller's sign drawn after it is white; the disc keeps a
    // 2-pixel margin in the 32-pixel icon.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void drawOk(QPainter& p) {
    drawFace(p, Green);
    p.drawPolyline(QPolygonF({QPointF(9.5, 16.5), QPointF(14, 21), QPointF(22.5, 11.5)}));
}

// A white arrow pointing up (or down when flipped).
void drawScroll(QPainter& p, bool down) {
    // The flip maps y to 32 - y before the face is drawn; the face is symmetric, and the arrow's
    // tip at y 9.5 lands at 22.5.
    if (down) {
        p.translate(0, 32);
        p.scale(1, -1);
    }
    drawFace(p, Blue);
    p.drawLine(QPointF(16, 23), QPointF(16, 10));
    p.drawPolyline(QPolygonF({QPointF(10, 15.5), QPointF(16, 9.5), QPointF(22, 15.5)}));
}

void drawClose(QPainter& p) {
    drawFace(p, Orange);
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    // Exactly one argument, the output folder, is taken; mkpath creates it with any missing
    // parents.
    if (argc != 2)
        qFatal("usage: korvath_draw_artwork OUTPUT_FOLDER");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    save(folder, "emblem", {64, 64}, [](QPainter& p) { drawEmblem(p, QRectF(2, 2, 60, 60)); });
    save(folder, "pump", {64, 64}, drawPump);
    save(folder, "maker-logo", {369, 85}, drawMakerLogo);
    save(folder, "customer-logo", {108, 88}, drawCustomerLogo);
    save(folder, "config", {32, 32}, drawGear);
    save(folder, "device", {32, 32}, drawDevice);
    save(folder, "exit", {32, 32}, drawExit);
    save(folder, "ok", {32, 32}, drawOk);
    save(folder, "scroll-up", {32, 32}, [](QPainter& p) { drawScroll(p, false); });
    save(folder, "scroll-down", {32, 32}, [](QPainter& p) { drawScroll(p, true); });
    save(folder, "close", {32, 32}, drawClose);
    return 0;
}
