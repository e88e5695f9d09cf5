#include "authoring/preview.h"

#include "widgets/pageview.h"
#include "widgets/windowlook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 680;
constexpr int kClientHeight = 500;

} // namespace

TfPreview::TfPreview(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    UseWindowFont(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pageView = new PageView(this);
    pageView->setObjectName(QStringLiteral("text"));
    layout->addWidget(pageView);
    resize(kClientWidth, kClientHeight);
    // The page view's own widgets take the keys before the window's shortcuts do.
    qApp->installEventFilter(this);
}

bool TfPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && isVisible() && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfPreview::PlaceBeside(const QWidget *window)
{
    if (FPlaced || !window)
        return;
    FPlaced = true;
    const QRect screen = (window->screen() ? window->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const QRect beside = window->frameGeometry();
    const QSize frame = frameGeometry().size();
    QPoint place(beside.right() + 1, beside.top());
    if (place.x() + frame.width() > screen.right() + 1)
        place.setX(beside.left() - frame.width());
    if (place.x() < screen.left())
        place.setX(screen.right() + 1 - frame.width());
    place.setX(qMax(screen.left(), place.x()));
    place.setY(qBound(screen.top(), place.y(), qMax(screen.top(), screen.bottom() + 1 - frame.height())));
    move(place);
}

void TfPreview::ShowPage(const QString &pagePath, const QString &folder, const QString &workDir)
{
    pageView->setServedFolders(folder, workDir);
    if (pageView->currentLocalPath() == pagePath)
        pageView->reload();
    else
        pageView->navigate(pagePath);
    if (!isVisible())
        show();
    raise();
    activateWindow();
}
