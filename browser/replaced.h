#pragma once

#include <QDialog>

#include <functional>

class BaseController;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Заменённые статьи": the versions of the base's articles that filings and restores replaced,
// the newest first (kept in the user's data folder), and the way to bring one back as it was.
// Bringing one back asks first, and keeps the article it replaces as a version of its own.
class TfReplaced : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfReplaced)

public:
    explicit TfReplaced(BaseController *controller, QWidget *parent = nullptr);

    // Lists the kept articles afresh.
    void ReadKept();
    // Brings back the article chosen in the list, once the user agrees.
    void btnRestoreClick();

    // A question answered «Да» (true) or «Нет», «Нет» being the default; replaceable by tests.
    std::function<bool(const QString &question)> askYesNo;

    QTreeWidget *list = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *lblStatus = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    BaseController *FController;
};
