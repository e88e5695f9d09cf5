// Draws every picture compiled into the program (the page header and bottom strips, the Back
// button glyphs, the program icon, the main window's image list and the editor's markup button
// pictures), plus the one picture of the bundled sample base.
//
//   QT_QPA_PLATFORM=offscreen makepictures <resources folder> [<sample base folder>]
//
// The pictures are committed; this tool is how they are remade after a change of design.
// The page pictures must be progressive JPEGs and the Back glyph a 24-bit BMP, so both are
// checked after writing.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QString>
#include <QSvgGenerator>
#include <QTextStream>
#include <QTransform>
#include <QtEndian>

#include "jpegscan.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

// --- Writing -------------------------------------------------------------------------------------

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

void say(const QString &path, const QImage &image)
{
    QTextStream(stdout) << path << QStringLiteral(": %1 x %2\n").arg(image.width()).arg(image.height());
}

void writeJpeg(const QImage &image, const QString &path, int quality = 95)
{
    QImageWriter writer(path, QByteArrayLiteral("jpg"));
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        fail(path + QStringLiteral(": ") + writer.errorString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isProgressiveJpeg(file.readAll()))
        fail(path + QStringLiteral(": not written as a progressive JPEG"));
    say(path, image);
}

void writePng(const QImage &image, const QString &path)
{
    QImageWriter writer(path, QByteArrayLiteral("png"));
    if (!writer.write(image))
        fail(path + QStringLiteral(": ") + writer.errorString());
    say(path, image);
}

// The Back button's glyph is a Windows bitmap with 24 bits per pixel (bit count at offset 28).
void writeBmp24(const QImage &image, const QString &path)
{
    QImageWriter writer(path, QByteArrayLiteral("bmp"));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        fail(path + QStringLiteral(": ") + writer.errorString());
    QFile file(path);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (data.size() < 30 || qFromLittleEndian<quint16>(data.constData() + 28) != 24)
        fail(path + QStringLiteral(": not written with 24 bits per pixel"));
    say(path, image);
}

// --- Drawing helpers ----------------------------------------------------------------------------

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A painter for crisp small pictures: antialiased, with coordinates on pixel centres when the
// caller adds 0.5.
void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont font(const QString &family, qreal pixels, int weight = QFont::Normal, bool italic = false)
{
    QFont f(family);
    f.setPixelSize(qRound(pixels));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A soft shadow: the alpha of image, box-blurred a few times.
QImage blurred(const QImage &source, int radius)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    for (int pass = 0; pass < 3; ++pass) {
        QImage next = image;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int sx = x + dx;
                        const int sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                            continue;
                        const QRgb c = image.pixel(sx, sy);
                        sum[0] += qRed(c);
                        sum[1] += qGreen(c);
                        sum[2] += qBlue(c);
                        sum[3] += qAlpha(c);
                        ++count;
                    }
                }
                next.setPixel(x, y, qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count));
            }
        }
        image = next;
    }
    return image;
}

// --- The page header -----------------------------------------------------------------------------
// The title picture stands at the left of the header row and the 1-pixel strip is tiled to its
// right, so both are painted from one colour-by-row function and the title's right-hand columns
// are left untouched by its drawing.

constexpr int kHeaderHeight = 136;
constexpr int kTitleWidth = 354;

QColor headerColour(int y)
{
    // Deep blue at the top brightening downwards, a thin green rule, then a short fade to the
    // white of the page.
    struct Stop { int y; QColor colour; };
    static const Stop stops[] = {
        {0, QColor(0x14, 0x2f, 0x63)},   {70, QColor(0x2c, 0x55, 0x9b)},
        {118, QColor(0x4d, 0x7b, 0xc0)}, {119, QColor(0x5c, 0x89, 0xcb)},
        {120, QColor(0x7f, 0xbf, 0x3f)}, {122, QColor(0x6a, 0xa8, 0x2e)},
        {123, QColor(0xc9, 0xd8, 0xee)}, {135, QColor(0xff, 0xff, 0xff)},
    };
    for (size_t i = 1; i < sizeof stops / sizeof stops[0]; ++i) {
        if (y > stops[i].y)
            continue;
        const Stop &a = stops[i - 1];
        const Stop &b = stops[i];
        const qreal t = b.y == a.y ? 1.0 : qreal(y - a.y) / (b.y - a.y);
        auto mix = [t](int u, int v) { return qRound(u + (v - u) * t); };
        return QColor(mix(a.colour.red(), b.colour.red()), mix(a.colour.green(), b.colour.green()),
                      mix(a.colour.blue(), b.colour.blue()));
    }
    return stops[sizeof stops / sizeof stops[0] - 1].colour;
}

QImage headerStrip(int width)
{
    QImage image(width, kHeaderHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeaderHeight; ++y) {
        const QRgb c = headerColour(y).rgb();
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, c);
    }
    return image;
}

// A candy-bar phone of the era, upright in a box of w x h around the origin's top left.
void drawPhone(QPainter &p, qreal w, qreal h, const QColor &outline, qreal outlineWidth, bool detailed)
{
    const QRectF body(0, 0, w, h);
    const qreal r = w * 0.28;

    // Stubby antenna on the top right.
    const QRectF antenna(w * 0.66, -h * 0.10, w * 0.16, h * 0.16);
    p.setPen(QPen(outline, outlineWidth));
    QLinearGradient antennaFill(antenna.topLeft(), antenna.topRight());
    antennaFill.setColorAt(0, QColor(0x50, 0x55, 0x5e));
    antennaFill.setColorAt(1, QColor(0x22, 0x25, 0x2b));
    p.setBrush(antennaFill);
    p.drawRoundedRect(antenna, w * 0.06, w * 0.06);

    QLinearGradient bodyFill(body.topLeft(), body.topRight());
    bodyFill.setColorAt(0.0, QColor(0xf4, 0xf6, 0xf8));
    bodyFill.setColorAt(0.45, QColor(0xc9, 0xcf, 0xd6));
    bodyFill.setColorAt(1.0, QColor(0x8e, 0x96, 0xa1));
    p.setBrush(bodyFill);
    p.drawRoundedRect(body, r, r);

    // Screen with a faint glare.
    const QRectF screen(w * 0.15, h * 0.12, w * 0.70, h * 0.34);
    QLinearGradient screenFill(screen.topLeft(), screen.bottomRight());
    screenFill.setColorAt(0, QColor(0xd9, 0xf2, 0xa6));
    screenFill.setColorAt(1, QColor(0x8f, 0xc0, 0x4e));
    p.setPen(QPen(QColor(0x3a, 0x40, 0x48), detailed ? outlineWidth * 0.6 : 1.0));
    p.setBrush(screenFill);
    p.drawRoundedRect(screen, w * 0.05, w * 0.05);

    if (detailed) {
        // Signal bars on the screen.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2d, 0x4a, 0x12));
        for (int i = 0; i < 4; ++i) {
            const qreal bh = h * 0.035 * (i + 1);
            p.drawRect(QRectF(screen.left() + w * 0.08 + i * w * 0.09, screen.top() + h * 0.18 - bh,
                              w * 0.06, bh));
        }
        p.setBrush(QColor(255, 255, 255, 80));
        QPainterPath glare;
        glare.moveTo(screen.topLeft() + QPointF(w * 0.02, h * 0.01));
        glare.lineTo(screen.topRight() + QPointF(-w * 0.02, h * 0.01));
        glare.lineTo(screen.bottomLeft() + QPointF(w * 0.30, -h * 0.16));
        glare.closeSubpath();
        p.drawPath(glare);

        // Navigation key and a 3 x 4 keypad.
        p.setPen(QPen(QColor(0x44, 0x4a, 0x52), outlineWidth * 0.5));
        p.setBrush(QColor(0x5a, 0x62, 0x6c));
        p.drawRoundedRect(QRectF(w * 0.32, h * 0.51, w * 0.36, h * 0.07), h * 0.03, h * 0.03);
        p.setBrush(QColor(0xee, 0xf0, 0xf2));
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 3; ++col) {
                p.drawRoundedRect(QRectF(w * (0.17 + col * 0.24), h * (0.62 + row * 0.085),
                                         w * 0.18, h * 0.055),
                                  w * 0.05, w * 0.05);
            }
        }
    } else {
        // At icon size the keypad reads as a few dots.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4a, 0x50, 0x58));
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(w * (0.20 + col * 0.24), h * (0.60 + row * 0.11), w * 0.14, h * 0.06));
        }
    }
}

// Radio waves leaving the phone's antenna, fading out well before the right edge.
void drawWaves(QPainter &p, const QPointF &centre)
{
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        const qreal radius = 14 + i * 10;
        p.setPen(QPen(QColor(255, 255, 255, 120 - i * 26), 2.2, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        p.drawArc(box, 10 * 16, 60 * 16);
    }
}

QImage titlePicture()
{
    QImage image = headerStrip(kTitleWidth).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    prepare(p);

    // A soft glow behind the phone and the name, kept clear of the right-hand columns.
    QRadialGradient glow(QPointF(120, 60), 150);
    glow.setColorAt(0, QColor(255, 255, 255, 46));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRect(QRectF(0, 0, kTitleWidth - 24, 118));

    // The phone, tilted like the program icon, with its shadow.
    const qreal phoneW = 44;
    const qreal phoneH = 84;
    QImage shadow = transparentImage(kTitleWidth, kHeaderHeight);
    {
        QPainter s(&shadow);
        prepare(s);
        s.translate(34, 30);
        s.rotate(-14);
        s.setPen(Qt::NoPen);
        s.setBrush(QColor(0, 0, 0, 150));
        s.drawRoundedRect(QRectF(0, 0, phoneW, phoneH), phoneW * 0.28, phoneW * 0.28);
    }
    p.drawImage(QPointF(4, 5), blurred(shadow.copy(0, 0, 130, kHeaderHeight), 2));

    p.save();
    p.translate(34, 30);
    p.rotate(-14);
    drawPhone(p, phoneW, phoneH, QColor(0x6c, 0xb3, 0x2c), 2.0, true);
    p.restore();
    drawWaves(p, QPointF(70, 25));

    // The name, white with a soft dark shadow.
    // The largest size that keeps the name clear of the strip's columns.
    const QString name = QStringLiteral("Мобирум");
    QFont nameFont = font(QStringLiteral("DejaVu Serif"), 48, QFont::Bold, true);
    while (QFontMetricsF(nameFont).horizontalAdvance(name) > 222)
        nameFont.setPixelSize(nameFont.pixelSize() - 1);
    const QPointF namePos(102, 76);
    QPainterPath namePath;
    namePath.addText(namePos, nameFont, name);
    QImage nameShadow = transparentImage(kTitleWidth, kHeaderHeight);
    {
        QPainter s(&nameShadow);
        prepare(s);
        s.translate(2, 3);
        s.fillPath(namePath, QColor(0x05, 0x12, 0x30, 200));
    }
    p.drawImage(0, 0, blurred(nameShadow, 2));
    QLinearGradient nameFill(0, namePos.y() - 36, 0, namePos.y() + 4);
    nameFill.setColorAt(0, QColor(0xff, 0xff, 0xff));
    nameFill.setColorAt(0.55, QColor(0xf0, 0xf5, 0xff));
    nameFill.setColorAt(1, QColor(0xb9, 0xd0, 0xf2));
    p.fillPath(namePath, nameFill);

    // The tagline under the name.
    p.setFont(font(QStringLiteral("DejaVu Sans"), 11));
    p.setPen(QColor(0xdc, 0xe8, 0xf8));
    p.drawText(QPointF(106, 98), QStringLiteral("всё о мобильных телефонах"));
    p.end();

    // Whatever the drawing did, the last columns must match the strip tiled beside them.
    const QImage strip = headerStrip(1);
    for (int y = 0; y < kHeaderHeight; ++y) {
        for (int x = kTitleWidth - 8; x < kTitleWidth; ++x)
            image.setPixel(x, y, strip.pixel(0, y));
    }
    return image;
}

// The strip under the article: the header's blue rule, lit from above.
QImage bottomLine()
{
    static const QColor rows[11] = {
        QColor(0xff, 0xff, 0xff), QColor(0xe3, 0xeb, 0xf6), QColor(0x7f, 0xbf, 0x3f),
        QColor(0x6a, 0xa8, 0x2e), QColor(0x5c, 0x89, 0xcb), QColor(0x4d, 0x7b, 0xc0),
        QColor(0x40, 0x6c, 0xb3), QColor(0x35, 0x5f, 0xa6), QColor(0x2c, 0x55, 0x9b),
        QColor(0x22, 0x46, 0x86), QColor(0x18, 0x36, 0x6e),
    };
    QImage image(1, 11, QImage::Format_RGB32);
    for (int y = 0; y < 11; ++y)
        image.setPixel(0, y, rows[y].rgb());
    return image;
}

// --- Back button ---------------------------------------------------------------------------------
// Two 16 x 16 glyphs side by side, normal and disabled, on magenta, which the button treats as
// transparent. Edge pixels are blended over the button face, not over magenta, so no pink fringe
// shows.

QImage backArrowGlyph()
{
    QImage image = transparentImage(16, 16);
    QPainter p(&image);
    prepare(p);
    QRadialGradient disc(QPointF(6, 5), 10);
    disc.setColorAt(0, QColor(0x9b, 0xe0, 0x5a));
    disc.setColorAt(0.6, QColor(0x3c, 0xa0, 0x1e));
    disc.setColorAt(1, QColor(0x1f, 0x6e, 0x0c));
    p.setPen(QPen(QColor(0x1a, 0x5c, 0x0a), 1.0));
    p.setBrush(disc);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));

    QPainterPath arrow;
    arrow.moveTo(3.2, 8);
    arrow.lineTo(8.0, 3.6);
    arrow.lineTo(8.0, 6.4);
    arrow.lineTo(12.6, 6.4);
    arrow.lineTo(12.6, 9.6);
    arrow.lineTo(8.0, 9.6);
    arrow.lineTo(8.0, 12.4);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(arrow, Qt::white);
    return image;
}

QImage greyed(const QImage &source)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int g = 96 + qGray(c) * 130 / 255;
            image.setPixel(x, y, qRgba(g, g, g, qAlpha(c)));
        }
    }
    return image;
}

QImage overKeyColour(const QImage &glyph, const QColor &face, const QColor &key)
{
    QImage out(glyph.size(), QImage::Format_RGB32);
    const QImage src = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y);
            const int a = qAlpha(c);
            if (a < 24) {
                out.setPixel(x, y, key.rgb());
                continue;
            }
            auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a)) / 255; };
            out.setPixel(x, y, qRgb(mix(qRed(c), face.red()), mix(qGreen(c), face.green()),
                                    mix(qBlue(c), face.blue())));
        }
    }
    return out;
}

QImage backButtonBitmap()
{
    const QColor magenta(255, 0, 255);
    const QColor face(0xf0, 0xf0, 0xf0);
    const QImage normal = backArrowGlyph();
    QImage image(32, 16, QImage::Format_RGB32);
    QPainter p(&image);
    p.drawImage(0, 0, overKeyColour(normal, face, magenta));
    p.drawImage(16, 0, overKeyColour(greyed(normal), face, magenta));
    return image;
}

// --- Program icon ----------------------------------------------------------------------------------

// The tilted phone in a square of size pixels; at 32 it is the icon compiled into the program,
// larger sizes (the desktop's icon theme and its scalable icon) show the keypad and screen in full.
void drawMainIcon(QPainter &p, int size)
{
    prepare(p);
    const qreal scale = size / 32.0;
    p.scale(scale, scale);
    // Centre the tilted phone, antenna included, in the square.
    const qreal w = 14;
    const qreal h = 25;
    QTransform tilt;
    tilt.rotate(-16);
    const QRectF bounds = tilt.mapRect(QRectF(0, -h * 0.10, w, h * 1.10));
    p.translate(16 - bounds.center().x(), 16 - bounds.center().y());
    p.rotate(-16);
    // The outline grows slower than the icon: 1.5 pixels at 32, about 4 at 256.
    const qreal outline = qMax(1.0, 1.5 * std::sqrt(scale)) / scale;
    drawPhone(p, w, h, QColor(0x3a, 0x9a, 0x1a), outline, size >= 64);
}

QImage mainIcon(int size = 32)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    drawMainIcon(p, size);
    return image;
}

// The same drawing as the 256 pixel icon, as SVG for the icon theme's scalable size.
void writeScalableIcon(const QString &path)
{
    constexpr int kSize = 256;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kSize, kSize));
    svg.setViewBox(QRect(0, 0, kSize, kSize));
    svg.setTitle(QStringLiteral("Мобирум"));
    QPainter p(&svg);
    drawMainIcon(p, kSize);
    if (!p.end())
        fail(path + QStringLiteral(": not written"));
    // The generator sizes the picture in millimetres; an icon is sized in pixels.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path + QStringLiteral(": ") + file.errorString());
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    static const QRegularExpression millimetres(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
    text.replace(millimetres, QStringLiteral("width=\"%1\" height=\"%1\"").arg(kSize));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        fail(path + QStringLiteral(": ") + file.errorString());
    QTextStream(stdout) << path << QStringLiteral(": scalable\n");
}

// Sizes of the program icon in the desktop's icon theme (32 is the compiled-in icon itself).
const int kDesktopIconSizes[] = {16, 24, 48, 64, 128, 256};

// --- Main window image list -------------------------------------------------------------------

const QColor kInk(0x3c, 0x3c, 0x3c);

void drawClosedBook(QPainter &p)
{
    // Back cover, with the block of pages showing above it along the bottom.
    const QColor edge(0x5c, 0x10, 0x10);
    p.setPen(QPen(edge, 1.0));
    p.setBrush(QColor(0xa0, 0x26, 0x22));
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xfb, 0xf6, 0xe4));
    p.drawRect(QRectF(5, 12, 8, 2));
    p.setBrush(QColor(0xc8, 0xbc, 0x98));
    p.drawRect(QRectF(5, 13, 8, 1));
    // Front cover.
    QLinearGradient cover(0, 0, 16, 0);
    cover.setColorAt(0, QColor(0x8e, 0x1c, 0x1c));
    cover.setColorAt(1, QColor(0xd0, 0x40, 0x30));
    p.setPen(QPen(edge, 1.0));
    p.setBrush(cover);
    p.drawRect(QRectF(2.5, 1.5, 11, 10));
    // Spine and a title plate.
    p.drawLine(QPointF(4.5, 2), QPointF(4.5, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xd0, 0x6a));
    p.drawRect(QRectF(6, 4, 5, 2));
}

void drawBlankPage(QPainter &p)
{
    QPainterPath sheet;
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(9.5, 1.5);
    sheet.lineTo(13.5, 5.5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x70, 0x78, 0x84), 1.0));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(9.5, 1.5);
    corner.lineTo(9.5, 5.5);
    corner.lineTo(13.5, 5.5);
    p.setBrush(QColor(0xdc, 0xe2, 0xea));
    p.drawPath(corner);
}

void drawInformation(QPainter &p)
{
    QRadialGradient disc(QPointF(6, 5), 11);
    disc.setColorAt(0, QColor(0x7d, 0xb2, 0xf5));
    disc.setColorAt(1, QColor(0x1d, 0x5b, 0xc2));
    p.setPen(QPen(QColor(0x15, 0x45, 0x98), 1.0));
    p.setBrush(disc);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6.8, 3.0, 2.4, 2.4));
    p.drawRect(QRectF(7, 6.5, 2, 6));
    p.drawRect(QRectF(6, 6.5, 1, 1));
    p.drawRect(QRectF(6, 11.5, 4, 1));
}

void drawOpenDoor(QPainter &p)
{
    // Frame with the dark doorway.
    p.setPen(QPen(QColor(0x5e, 0x3b, 0x1a), 1.0));
    p.setBrush(QColor(0x2a, 0x2a, 0x30));
    p.drawRect(QRectF(5.5, 1.5, 8, 13));
    // Light falling in from outside.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf6, 0xe0, 0x7a));
    QPainterPath light;
    light.moveTo(6, 14);
    light.lineTo(13, 14);
    light.lineTo(13, 9);
    light.closeSubpath();
    p.drawPath(light);
    // The door leaf swung towards the viewer.
    QLinearGradient leaf(0, 0, 8, 0);
    leaf.setColorAt(0, QColor(0xb2, 0x6e, 0x2c));
    leaf.setColorAt(1, QColor(0xd9, 0x96, 0x4a));
    QPainterPath door;
    door.moveTo(5.5, 1.5);
    door.lineTo(1.5, 3.5);
    door.lineTo(1.5, 15.0);
    door.lineTo(5.5, 14.5);
    door.closeSubpath();
    p.setPen(QPen(QColor(0x5e, 0x3b, 0x1a), 1.0));
    p.setBrush(leaf);
    p.drawPath(door);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xd0, 0x40));
    p.drawRect(QRectF(4, 8, 1, 2));
}

void drawNewspaper(QPainter &p)
{
    // Back sheet and front sheet.
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.0));
    p.setBrush(QColor(0xe6, 0xe6, 0xe0));
    p.drawRect(QRectF(2.5, 2.5, 12, 11));
    p.setBrush(QColor(0xfc, 0xfc, 0xf8));
    p.drawRect(QRectF(0.5, 1.5, 12, 12));
    // Masthead, a photo and columns of text.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRect(QRectF(2, 3, 9, 2));
    p.setBrush(QColor(0x5a, 0x8c, 0xd0));
    p.drawRect(QRectF(2, 6, 4, 4));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(7, 6 + i * 2, 4, 1));
    p.drawRect(QRectF(2, 11, 9, 1));
}

void drawMagnifier(QPainter &p)
{
    // Handle first, so the rim covers its end.
    p.setPen(QPen(QColor(0x4a, 0x32, 0x18), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14.2, 14.2));
    p.setPen(QPen(QColor(0xa8, 0x70, 0x38), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.8, 10.8), QPointF(13.8, 13.8));
    QRadialGradient glass(QPointF(5, 4.5), 7);
    glass.setColorAt(0, QColor(0xff, 0xff, 0xff));
    glass.setColorAt(1, QColor(0x9c, 0xc8, 0xf0));
    p.setPen(QPen(QColor(0x50, 0x5a, 0x66), 1.6));
    p.setBrush(glass);
    p.drawEllipse(QPointF(6.5, 6.5), 5.0, 5.0);
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3.5, 3.5, 6, 6), 100 * 16, 70 * 16);
}

void drawListWithPlus(QPainter &p)
{
    p.setPen(QPen(QColor(0x70, 0x78, 0x84), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 0.5, 11, 14));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(0x3a, 0x6e, 0xc0));
        p.drawRect(QRectF(3, 3 + i * 3, 2, 2));
        p.setBrush(QColor(0x80, 0x88, 0x90));
        p.drawRect(QRectF(6, 3.5 + i * 3, 5 - (i % 2), 1));
    }
    // The green plus in the lower right corner, outlined so it reads on the page.
    QPainterPath plus;
    plus.addRect(QRectF(11, 7.5, 3, 8));
    plus.addRect(QRectF(8.5, 10, 8, 3));
    plus.setFillRule(Qt::WindingFill);
    p.setPen(QPen(QColor(0x1f, 0x62, 0x0c), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(plus.simplified());
    p.setPen(Qt::NoPen);
    p.fillPath(plus.simplified(), QColor(0x4c, 0xb8, 0x24));
    p.fillRect(QRectF(11, 8.5, 1, 2), QColor(0xa8, 0xe8, 0x80));
}

// --- Editor markup buttons -----------------------------------------------------------------------

void drawLetter(QPainter &p, const QString &letter, const QFont &f, const QColor &colour)
{
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, letter);
}

void drawBold(QPainter &p)
{
    drawLetter(p, QStringLiteral("B"), font(QStringLiteral("DejaVu Serif"), 15, QFont::Black), kInk);
}

void drawItalic(QPainter &p)
{
    drawLetter(p, QStringLiteral("I"), font(QStringLiteral("DejaVu Serif"), 15, QFont::Bold, true),
               kInk);
}

void drawLineBreak(QPainter &p)
{
    // A return arrow: down the right side, then left.
    p.setPen(QPen(QColor(0x2a, 0x5e, 0xb0), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath stem;
    stem.moveTo(12.5, 2.5);
    stem.lineTo(12.5, 10.0);
    stem.lineTo(6.0, 10.0);
    p.drawPath(stem);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x5e, 0xb0));
    QPainterPath head;
    head.moveTo(1.5, 10.0);
    head.lineTo(6.5, 5.5);
    head.lineTo(6.5, 14.5);
    head.closeSubpath();
    p.drawPath(head);
}

void drawPreformatted(QPainter &p)
{
    // A shaded block of indented code lines.
    p.setPen(QPen(QColor(0x88, 0x8c, 0x92), 1.0));
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    p.drawRect(QRectF(0.5, 1.5, 15, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x22, 0x22, 0x22));
    const int indent[] = {0, 2, 4, 2, 0};
    const int length[] = {8, 7, 6, 8, 5};
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRect(3 + indent[i], 4 + i * 2, length[i], 1));
}

void drawPicture(QPainter &p)
{
    p.setPen(QPen(QColor(0x6a, 0x6a, 0x6a), 1.0));
    QLinearGradient sky(0, 2, 0, 12);
    sky.setColorAt(0, QColor(0x6c, 0xaa, 0xf0));
    sky.setColorAt(1, QColor(0xcc, 0xe6, 0xff));
    p.setBrush(sky);
    p.drawRect(QRectF(0.5, 2.5, 15, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf8, 0xd2, 0x30));
    p.drawEllipse(QPointF(11.5, 5.5), 1.8, 1.8);
    QPainterPath hills;
    hills.moveTo(1, 13);
    hills.lineTo(1, 10);
    hills.quadTo(4, 6.5, 8, 10);
    hills.quadTo(11, 8, 15, 10.5);
    hills.lineTo(15, 13);
    hills.closeSubpath();
    p.setBrush(QColor(0x3c, 0x9a, 0x28));
    p.drawPath(hills);
}

QImage icon16(const std::function<void(QPainter &)> &draw)
{
    QImage image = transparentImage(16, 16);
    QPainter p(&image);
    prepare(p);
    draw(p);
    return image;
}

QImage colourLetter()
{
    QImage image = transparentImage(16, 16);
    QPainter p(&image);
    prepare(p);
    p.setFont(font(QStringLiteral("DejaVu Sans"), 12, QFont::Bold));
    p.setPen(kInk);
    p.drawText(QRectF(0, -2, 16, 14), Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRectF(1, 12, 14, 3), QColor(0xe0, 0x1c, 0x1c));
    p.setPen(QPen(QColor(0x90, 0x10, 0x10), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 12.5, 13, 2));
    return image;
}

// --- Sample base -------------------------------------------------------------------------------------

// A phone battery with its label, shown in the sample article about batteries.
QImage samplePicture()
{
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    prepare(p);

    const QRectF pack(30, 18, 140, 84);
    QImage shadow = transparentImage(200, 120);
    {
        QPainter s(&shadow);
        prepare(s);
        s.setPen(Qt::NoPen);
        s.setBrush(QColor(0, 0, 0, 110));
        s.drawRoundedRect(pack.translated(3, 4), 8, 8);
    }
    p.drawImage(0, 0, blurred(shadow, 2));

    QLinearGradient body(pack.topLeft(), pack.bottomLeft());
    body.setColorAt(0, QColor(0x4a, 0x52, 0x5e));
    body.setColorAt(1, QColor(0x22, 0x27, 0x2e));
    p.setPen(QPen(QColor(0x15, 0x18, 0x1c), 1.2));
    p.setBrush(body);
    p.drawRoundedRect(pack, 8, 8);

    // Contacts along the top edge: plus, data, minus.
    const char *const marks[] = {"+", "T", "\u2212"};
    for (int i = 0; i < 3; ++i) {
        const QRectF contact(pack.left() + 14 + i * 16, pack.top() + 8, 10, 12);
        QLinearGradient gold(contact.topLeft(), contact.topRight());
        gold.setColorAt(0, QColor(0xf6, 0xdc, 0x7c));
        gold.setColorAt(1, QColor(0xb8, 0x8a, 0x22));
        p.setPen(QPen(QColor(0x7a, 0x5a, 0x10), 0.8));
        p.setBrush(gold);
        p.drawRect(contact);
        p.setFont(font(QStringLiteral("DejaVu Sans"), 9, QFont::Bold));
        p.setPen(QColor(0xe8, 0xec, 0xf0));
        p.drawText(QRectF(contact.left() - 3, contact.bottom() + 1, 16, 12), Qt::AlignCenter,
                   QString::fromUtf8(marks[i]));
    }

    // The label.
    const QRectF label(pack.left() + 10, pack.top() + 38, pack.width() - 20, 38);
    QLinearGradient labelFill(label.topLeft(), label.bottomLeft());
    labelFill.setColorAt(0, QColor(0x8c, 0xd2, 0x4c));
    labelFill.setColorAt(1, QColor(0x4c, 0x9a, 0x22));
    p.setPen(Qt::NoPen);
    p.setBrush(labelFill);
    p.drawRoundedRect(label, 4, 4);
    p.setPen(Qt::white);
    p.setFont(font(QStringLiteral("DejaVu Sans"), 13, QFont::Bold));
    p.drawText(label.adjusted(0, 2, 0, -18), Qt::AlignCenter, QStringLiteral("Li-ion"));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 10));
    p.drawText(label.adjusted(0, 19, 0, -2), Qt::AlignCenter, QStringLiteral("3,7 В · 900 мА·ч"));
    p.end();
    return image;
}

void makeAll(const QString &resources, const QString &sampleBase)
{
    const QDir out(resources);
    for (const QString &sub : {QStringLiteral("data"), QStringLiteral("bitmaps"), QStringLiteral("icons"),
                               QStringLiteral("imgs"), QStringLiteral("speed")}) {
        if (!out.mkpath(sub))
            fail(out.filePath(sub) + QStringLiteral(": cannot create the folder"));
    }

    writeJpeg(headerStrip(1), out.filePath(QStringLiteral("data/bg_title.jpg")));
    writeJpeg(titlePicture(), out.filePath(QStringLiteral("data/title.jpg")));
    writeJpeg(bottomLine(), out.filePath(QStringLiteral("data/bottom_line.jpg")));
    writeBmp24(backButtonBitmap(), out.filePath(QStringLiteral("bitmaps/btnback.bmp")));
    writePng(mainIcon(), out.filePath(QStringLiteral("icons/mainicon.png")));
    for (const int size : kDesktopIconSizes)
        writePng(mainIcon(size), out.filePath(QStringLiteral("icons/mobirum-%1.png").arg(size)));
    writeScalableIcon(out.filePath(QStringLiteral("icons/mobirum.svg")));

    const std::function<void(QPainter &)> imgs[] = {drawClosedBook, drawBlankPage, drawInformation,
                                                    drawOpenDoor,   drawNewspaper, drawMagnifier,
                                                    drawListWithPlus};
    for (int i = 0; i < 7; ++i)
        writePng(icon16(imgs[i]), out.filePath(QStringLiteral("imgs/%1.png").arg(i)));

    const QImage speed[] = {icon16(drawBold),         icon16(drawItalic), icon16(drawLineBreak),
                            icon16(drawPreformatted), icon16(drawPicture), colourLetter()};
    for (int i = 0; i < 6; ++i)
        writePng(speed[i], out.filePath(QStringLiteral("speed/%1.png").arg(i + 1)));

    if (!sampleBase.isEmpty()) {
        const QDir base(sampleBase);
        if (!base.mkpath(QStringLiteral("Articles/Akkumulyatory")))
            fail(sampleBase + QStringLiteral(": cannot create Articles/Akkumulyatory"));
        writeJpeg(samplePicture(), base.filePath(QStringLiteral("Articles/Akkumulyatory/li-ion.jpg")), 90);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("usage: makepictures <resources folder> [<sample base folder>]\n", stderr);
        return 2;
    }
    try {
        makeAll(args.at(1), args.size() == 3 ? args.at(2) : QString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makepictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
