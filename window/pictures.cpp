/*
 * Draws every picture the window uses with QPainter, so no image files are read. Blank sizes each
 * window picture in device pixels from window-pixel sizes and a ratio, then tags it with that
 * ratio, so all drawing code below works in window pixels. DrawIcon holds the program icon's
 * artwork in a 48-unit box and is shared by ProgramIcon and HeaderPicture. HelpPicture copies its
 * ground out of a freshly drawn header, so any change to the header's area at (480, 13) changes
 * the help button too.
 */
#include "window/pictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <QPainterPath>
#include <QRadialGradient>

#include "about/build_info.h"

namespace tarnwell::ui {
namespace {

// The shared palette: the slate pair is the vertical gradient of the header and strip, and orange
// marks hovered or pressed text, the header's rule and the icon's sparkle.
const QColor kSlateTop{52, 66, 84};
const QColor kSlateBottom{30, 40, 53};
const QColor kOrange{255, 160, 40};
const QColor kPaleText{196, 210, 226};

// Sizes the font in pixels rather than points, so text keeps its size in window pixels on any
// screen; Qt picks a near match if DejaVu Sans is not installed.
QFont PixelFont(int pixels, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The gradient's ends are r's own top and bottom corners, so it spans r whatever its height.
void FillSlate(QPainter& p, const QRect& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kSlateTop);
    g.setColorAt(1, kSlateBottom);
    p.fillRect(r, g);
}

// The icon's artwork in a 48-unit box, scaled to `size`.
void DrawIcon(QPainter& p, int size) {
    // save and restore keep the scale and render hint from leaking into the caller, which matters
    // in HeaderPicture, where drawing goes on afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // With size 44 the scale is 44/48, about 0.917, so the 44-unit tile becomes roughly 40 pixels
    // across.
    p.scale(size / 48.0, size / 48.0);
    // Rounded tile.
    QLinearGradient tile(0, 0, 0, 48);
    tile.setColorAt(0, QColor(86, 140, 196));
    tile.setColorAt(1, QColor(38, 78, 128));
    p.setPen(QPen(QColor(20, 40, 70), 1.5));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
    // Waste bin.
    p.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // An open path: the two sides and the bottom only; the lid and its handle are the two straight
    // lines drawn next.
    QPainterPath bin;
    bin.moveTo(13, 18);
    bin.lineTo(16, 40);
    bin.lineTo(32, 40);
    bin.lineTo(35, 18);
    p.drawPath(bin);
    p.drawLine(QPointF(10, 14), QPointF(38, 14));
    p.drawLine(QPointF(20, 10), QPointF(28, 10));
    p.setPen(QPen(QColor(255, 255, 255, 170), 2, Qt::SolidLine, Qt::RoundCap));
    // Two thinner, half-transparent ribs on the bin's front.
    p.drawLine(QPointF(20, 22), QPointF(21, 35));
    p.drawLine(QPointF(28, 22), QPointF(27, 35));
    // Sparkle: the folder is clean.
    QPainterPath star;
    // Four quadratic curves, each pulled toward the centre c, make a four-pointed star whose tips
    // lie 8 units from c.
    const QPointF c(37, 10);
    star.moveTo(c + QPointF(0, -8));
    star.quadTo(c, c + QPointF(8, 0));
    star.quadTo(c, c + QPointF(0, 8));
    star.quadTo(c, c + QPointF(-8, 0));
    star.quadTo(c, c + QPointF(0, -8));
    p.setPen(QPen(QColor(120, 60, 0), 0.8));
    p.setBrush(kOrange);
    p.drawPath(star);
    p.restore();
}

// w x h in the window's pixels at `ratio` device pixels each.
QImage Blank(int w, int h, const QColor& fill, qreal ratio, QImage::Format format = QImage::Format_RGB888) {
    // qCeil rounds up so a fractional ratio never loses a device pixel: 522 window pixels at ratio
    // 1.25 is 652.5, so the image is 653 wide.
    QImage img(qCeil(w * ratio), qCeil(h * ratio), format);
    // With the ratio set, QPainter and widgets treat the image as w x h, which is why every
    // drawing coordinate in this file is in window pixels.
    img.setDevicePixelRatio(ratio);
    img.fill(fill);
    return img;
}

}  // namespace

QImage ProgramIcon(int size) {
    // Unlike the others it takes no ratio: size is in device pixels, and a transparent
    // premultiplied ARGB ground keeps the tile's rounded corners see-through.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    DrawIcon(p, size);
    return img;
}

// Falls back to 1 when no QGuiApplication exists, and a ratio below 1 is raised to 1, so a picture
// is never drawn with fewer device pixels than window pixels.
qreal PictureRatio() { return qGuiApp ? std::max<qreal>(1, qGuiApp->devicePixelRatio()) : 1; }

QIcon ProgramIconSet() {
    QIcon icon;
    // Each size is drawn afresh from the artwork rather than scaled from one bitmap, so QIcon has
    // a sharp image near each size it is asked for.
    for (int size : {16, 32, 48, 64, 96}) icon.addPixmap(QPixmap::fromImage(ProgramIcon(size)));
    return icon;
}

QImage HeaderPicture(qreal ratio) {
    // Blank fills with kSlateBottom before FillSlate paints, so any device pixel the rounding-up
    // adds past the gradient is already dark ground.
    QImage img = Blank(kHeaderWidth, kHeaderHeight, kSlateBottom, ratio);
    QPainter p(&img);
    FillSlate(p, QRect(0, 0, kHeaderWidth, kHeaderHeight));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A faint highlight along the top and an orange rule along the bottom.
    p.fillRect(0, 0, kHeaderWidth, 1, QColor(90, 108, 130));
    // Solid orange at the left, fading to alpha 90 at 60 % of the width and to fully clear at the
    // right edge.
    QLinearGradient rule(0, 0, kHeaderWidth, 0);
    rule.setColorAt(0, kOrange);
    rule.setColorAt(0.6, QColor(255, 160, 40, 90));
    rule.setColorAt(1, QColor(255, 160, 40, 0));
    p.fillRect(0, kHeaderHeight - 2, kHeaderWidth, 2, rule);
    p.save();
    // The icon at 44 pixels spans 12 to 56 across and 6 to 50 down, clear of the 2-pixel rule at
    // 55.
    p.translate(12, 6);
    DrawIcon(p, 44);
    p.restore();
    p.setPen(Qt::white);
    p.setFont(PixelFont(22, true));
    // The name's box starts at 66, just right of the icon's right edge at 56.
    p.drawText(QRect(66, 6, 300, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tarnwell"));
    p.setPen(kPaleText);
    p.setFont(PixelFont(11, false));
    // kVersion is a byte string, read through QLatin1String; the separator is a middle dot.
    p.drawText(QRect(67, 34, 360, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Junk file cleaner  \u00b7  version ") + QLatin1String(kVersion));
    return img;
}

QImage StatusStripPicture(qreal ratio) {
    QImage img = Blank(kStripWidth, kStripHeight, kSlateBottom, ratio);
    QPainter p(&img);
    FillSlate(p, QRect(0, 0, kStripWidth, kStripHeight));
    // A dark line and a lighter one beneath it give the strip a recessed top edge.
    p.fillRect(0, 0, kStripWidth, 1, QColor(20, 27, 36));
    p.fillRect(0, 1, kStripWidth, 1, QColor(78, 96, 118));
    // Dotted separators in the gaps between the three status labels.
    for (int x : {265, 372})
        for (int y = 6; y < kStripHeight - 4; y += 2) p.fillRect(x, y, 1, 1, QColor(150, 170, 192));
    return img;
}

QImage NavButtonPicture(const QString& word, ButtonLook look, qreal ratio) {
    // The ground is kFormColour so the corners outside the rounded body blend into the form.
    QImage img = Blank(kNavWidth, kNavHeight, kFormColour, ratio);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool pressed = look == ButtonLook::Pressed;
    // Half-pixel offsets put the 1-pixel outline on pixel centres so it stays crisp; the body is
    // 73 x 27 inside the 80 x 36 picture.
    const QRectF body(3.5, 4.5, kNavWidth - 7, kNavHeight - 9);
    // Soft shadow under the body.
    p.setPen(Qt::NoPen);
    // The shadow is the body moved 1.5 down and drawn first, so only its lower edge shows; a
    // pressed button casts a fainter one.
    p.setBrush(QColor(60, 75, 95, pressed ? 40 : 90));
    p.drawRoundedRect(body.translated(0, 1.5), 5, 5);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    // Pressed reverses the gradient, dark at the top and light at the bottom, so the button looks
    // sunk.
    g.setColorAt(0, pressed ? QColor(70, 78, 88) : QColor(118, 126, 136));
    g.setColorAt(1, pressed ? QColor(92, 100, 110) : QColor(82, 90, 100));
    p.setPen(QPen(QColor(44, 50, 58), 1));
    p.setBrush(g);
    p.drawRoundedRect(body, 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, pressed ? 20 : 60), 1));
    // A faint highlight 1.5 below the top edge, inset 4 from each end.
    p.drawLine(QPointF(body.left() + 4, body.top() + 1.5), QPointF(body.right() - 4, body.top() + 1.5));
    p.setFont(PixelFont(12, true));
    // Hover and Pressed both use orange; only Rest is white.
    p.setPen(look == ButtonLook::Rest ? QColor(Qt::white) : kOrange);
    // Pressed text drops one pixel, which adds to the sunk look.
    p.drawText(body.translated(0, pressed ? 1 : 0), Qt::AlignCenter, word);
    return img;
}

QImage HelpPicture(ButtonLook look, qreal ratio) {
    // The header is drawn at the same ratio, and the square is cut in device pixels; toAlignedRect
    // rounds outward to whole pixels, so at a fractional ratio the cut can be a pixel larger than
    // kHelpSize times the ratio.
    const QImage header = HeaderPicture(ratio);
    QImage img = header.copy(QRectF(480 * ratio, 13 * ratio, kHelpSize * ratio, kHelpSize * ratio).toAlignedRect())
                     .convertToFormat(QImage::Format_RGB888);
    // The ratio is set on the copy so the painting below is done in window pixels.
    img.setDevicePixelRatio(ratio);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = look == ButtonLook::Rest ? QColor(225, 232, 240) : kOrange;
    p.setPen(QPen(ink, 2));
    p.setBrush(QColor(255, 255, 255, look == ButtonLook::Rest ? 18 : 34));
    // A 24-pixel ring inset 3 in the 30-pixel square; the ring and the "?" share one rectangle, so
    // the glyph sits in its centre.
    p.drawEllipse(QRectF(3, 3, 24, 24));
    p.setPen(ink);
    p.setFont(PixelFont(16, true));
    p.drawText(QRectF(3, 3, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
    return img;
}

// Any method other than 0 or 1 draws the folder.
QImage MethodIcon(int method, qreal ratio) {
    // A transparent ARGB ground lets the icon sit on any row colour.
    QImage img = Blank(32, 32, Qt::transparent, ratio, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(40, 48, 60), 1.2);
    auto page = [&](const QRectF& r) {
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.right() - 6, r.top());
        path.lineTo(r.right(), r.top() + 6);
        path.lineTo(r.bottomRight());
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        p.setPen(outline);
        p.setBrush(QColor(250, 250, 252));
        p.drawPath(path);
        p.setPen(QPen(QColor(170, 180, 195), 1));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(r.left() + 3, r.top() + 8 + 4 * i), QPointF(r.right() - 3, r.top() + 8 + 4 * i));
    };
    switch (method) {
        case 0: {  // deleted for good: a page struck out in red
            // The page runs from 6.5 to 24.5 across and 3.5 to 27.5 down; the red cross runs to 27
            // on both axes, so it overlaps the page's lower-right corner.
            page(QRectF(6.5, 3.5, 18, 24));
            p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(14, 15), QPointF(27, 28));
            p.drawLine(QPointF(27, 15), QPointF(14, 28));
            break;
        }
        case 1: {  // the Trash
            QLinearGradient g(0, 8, 0, 30);
            g.setColorAt(0, QColor(150, 190, 230));
            g.setColorAt(1, QColor(70, 115, 170));
            p.setPen(outline);
            p.setBrush(g);
            QPainterPath bin;
            bin.moveTo(8, 10);
            bin.lineTo(10.5, 29.5);
            bin.lineTo(21.5, 29.5);
            bin.lineTo(24, 10);
            bin.closeSubpath();
            p.drawPath(bin);
            p.setBrush(QColor(110, 150, 195));
            // The lid, and a small handle above it, are drawn over the bin's open top.
            p.drawRoundedRect(QRectF(5.5, 6.5, 21, 4), 1.5, 1.5);
            p.drawRoundedRect(QRectF(12.5, 3.5, 7, 3), 1, 1);
            p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
            // Three light ribs run down the bin's front.
            for (double x : {12.5, 16.0, 19.5}) p.drawLine(QPointF(x, 13), QPointF(x, 26));
            break;
        }
        default: {  // moved into a folder
            QLinearGradient g(0, 8, 0, 28);
            g.setColorAt(0, QColor(255, 214, 110));
            g.setColorAt(1, QColor(230, 160, 40));
            p.setPen(outline);
            // The tab is drawn before the body, so the body, starting at 10.5, covers the tab's
            // lower half.
            p.setBrush(QColor(220, 160, 50));
            p.drawRoundedRect(QRectF(2.5, 7.5, 12, 6), 1.5, 1.5);
            p.setBrush(g);
            p.drawRoundedRect(QRectF(2.5, 10.5, 27, 18), 2, 2);
            // A green arrow pointing right, with its head at (21, 19.5).
            p.setPen(QPen(QColor(30, 110, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(9, 19.5), QPointF(21, 19.5));
            p.drawLine(QPointF(17, 15.5), QPointF(21, 19.5));
            p.drawLine(QPointF(17, 23.5), QPointF(21, 19.5));
            break;
        }
    }
    return img;
}

// The artwork lives in a 16-unit box and is scaled to size.
QImage LockPicture(int size, qreal ratio) {
    QImage img = Blank(size, size, Qt::transparent, ratio, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    // Shackle, then the body over its feet.
    p.setPen(QPen(QColor(70, 78, 90), 1.8));
    p.setBrush(Qt::NoBrush);
    // The shackle is a whole rounded rectangle; the body drawn next, from 7.5 down, hides its
    // lower half and leaves the arch.
    p.drawRoundedRect(QRectF(4.5, 1.5, 7, 10), 3.5, 3.5);
    QLinearGradient body(0, 7, 0, 15);
    body.setColorAt(0, QColor(236, 190, 70));
    body.setColorAt(1, QColor(196, 140, 30));
    p.setPen(QPen(QColor(110, 80, 20), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 60, 10));
    // A keyhole made from a dot and a narrow slot beneath it.
    p.drawEllipse(QRectF(7, 9.5, 2, 2));
    p.drawRect(QRectF(7.6, 11, 0.8, 2.2));
    return img;
}

}  // namespace tarnwell::ui
