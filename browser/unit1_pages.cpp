#include "browser/unit1.h"

#include "browser/pageview.h"

#include <QDir>
#include <QToolButton>

QString TfMain::GetWorkDir() const
{
    const QString dir = QDir::tempPath() + QStringLiteral("/~mobirm.tmp00.dir/");
    QDir().mkpath(dir);
    return dir;
}

void TfMain::ExtractPageResources() {}

void TfMain::DeletePageResources() {}

void TfMain::PreparePage(const QString &Address)
{
    Q_UNUSED(Address);
}

void TfMain::textBeforeNavigate2(const QString &Address)
{
    PreparePage(Address);
    if (FHistory.isEmpty()) {
        FHistory.insert(0, Address);
    } else if (!FHistory.contains(Address)) {
        FHistory.insert(0, Address);
        btnBack->setEnabled(true);
    }
}

void TfMain::btnBackClick() {}

void TfMain::navigate(const QString &Address)
{
    text->navigate(Address);
}
