#include "authoring/preview.h"

#include "widgets/pageview.h"
#include "widgets/windowlook.h"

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
}

void TfPreview::ShowPage(const QString &pagePath, const QString &folder, const QString &workDir)
{
    pageView->setServedFolders(folder, workDir);
    if (pageView->currentLocalPath() == pagePath)
        pageView->reload();
    else
        pageView->navigate(pagePath);
    if (!isVisible()) {
        show();
        CentreOnScreen(this);
    }
    raise();
    activateWindow();
}
