#include "widgets/themecolours.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

double Luminance(const QColor &colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

QColor Mix(const QColor &from, const QColor &to, double share)
{
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The palette a widget's colours are worked out from: its parent's, which the widget's own
// changes do not touch.
QPalette SourcePalette(const QWidget *widget)
{
    return widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
}

// Runs apply once now, and again whenever the palette of widget changes; it lives as long as the
// widget does. When the desktop's palette changes, the widgets take it one by one, and a styled
// one (a style sheet of its own) no longer from its parent: apply waits until all have it.
class PaletteFollower : public QObject
{
public:
    PaletteFollower(QWidget *widget, std::function<void()> apply) : QObject(widget), FApply(std::move(apply))
    {
        widget->installEventFilter(this);
        // The colours are worked out from the parent's palette, which changes after the widget's.
        if (QWidget *parent = widget->parentWidget())
            parent->installEventFilter(this);
        FApply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A style sheet applied again puts back the palette the widget had when it was styled.
        const QEvent::Type type = event->type();
        if (!FApplying && !FPending
            && (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange
                || type == QEvent::StyleChange)) {
            FPending = true;
            QMetaObject::invokeMethod(this, &PaletteFollower::applyNow, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void applyNow()
    {
        FPending = false;
        FApplying = true; // the palette apply sets comes back here
        FApply();
        FApplying = false;
    }

    std::function<void()> FApply;
    bool FApplying = false;
    bool FPending = false;
};

void FollowPalette(QLabel *label, const std::function<QColor(const QPalette &)> &wanted, QPalette::ColorRole ground)
{
    new PaletteFollower(label, [label, wanted, ground] {
        const QPalette source = SourcePalette(label);
        const QColor colour =
            ReadableColour(wanted(source), source.color(ground), source.color(TextRoleOn(ground)));
        if (label->palette().color(label->foregroundRole()) == colour)
            return;
        QPalette palette = label->palette();
        palette.setColor(label->foregroundRole(), colour);
        label->setPalette(palette);
    });
}

// A dark, nearly grey pixel: the ink of a letter, not a coloured part of the picture.
bool IsInk(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return qAlpha(pixel) > 0 && qMax(r, qMax(g, b)) < 128 && qMax(r, qMax(g, b)) - qMin(r, qMin(g, b)) < 24;
}

QIcon Inked(const QImage &glyph, const QColor &face, const QColor &towards)
{
    QImage image = glyph.convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    for (int y = 0; y < image.height() && !ink.isValid(); ++y)
        for (int x = 0; x < image.width() && !ink.isValid(); ++x)
            if (IsInk(image.pixel(x, y)) && qAlpha(image.pixel(x, y)) == 255)
                ink = QColor::fromRgb(image.pixel(x, y));
    if (!ink.isValid())
        return QIcon(QPixmap::fromImage(image));
    const QColor readable = ReadableColour(ink, face, towards);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (IsInk(pixel))
                image.setPixel(x, y, qRgba(readable.red(), readable.green(), readable.blue(), qAlpha(pixel)));
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

// Applying a window's style sheet again makes its palette() colours those of the new palette;
// the widgets first take the new palette, so this waits for the event loop.
class Restyler : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !FPending) {
            FPending = true;
            QTimer::singleShot(0, this, [this] {
                FPending = false;
                for (QWidget *widget : QApplication::allWidgets())
                    if (!widget->styleSheet().isEmpty())
                        widget->setStyleSheet(widget->styleSheet());
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FPending = false;
};

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// A little above the mark, so that rounding to whole channel values never falls below it.
QColor ReadableColour(const QColor &wanted, const QColor &background, const QColor &towards)
{
    constexpr int kSteps = 20;
    for (int step = 0; step < kSteps; ++step) {
        const QColor mixed = Mix(wanted, towards, double(step) / kSteps);
        if (ContrastRatio(mixed, background) >= kReadableContrast + 0.05)
            return mixed;
    }
    return towards;
}

QPalette::ColorRole TextRoleOn(QPalette::ColorRole background)
{
    switch (background) {
    case QPalette::Base:
    case QPalette::AlternateBase:
        return QPalette::Text;
    case QPalette::Button:
        return QPalette::ButtonText;
    case QPalette::Highlight:
        return QPalette::HighlightedText;
    case QPalette::ToolTipBase:
        return QPalette::ToolTipText;
    default:
        return QPalette::WindowText;
    }
}

void ShowTextIn(QLabel *label, const QColor &wanted, QPalette::ColorRole ground)
{
    FollowPalette(label, [wanted](const QPalette &) { return wanted; }, ground);
}

void ShowTextIn(QLabel *label, QPalette::ColorRole role, QPalette::ColorRole ground)
{
    FollowPalette(label, [role](const QPalette &palette) { return palette.color(role); }, ground);
}

void ShowGlyph(QAbstractButton *button, const QString &path)
{
    const QImage glyph(path);
    new PaletteFollower(button, [button, glyph] {
        const QPalette palette = button->palette();
        button->setIcon(Inked(glyph, palette.color(QPalette::Button), palette.color(QPalette::ButtonText)));
    });
}

void RestyleOnPaletteChange()
{
    static QPointer<Restyler> restyler;
    if (restyler)
        return;
    restyler = new Restyler(qApp);
    qApp->installEventFilter(restyler);
}
