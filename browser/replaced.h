#pragma once

#include <QDialog>

class BaseController;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Заменённые статьи": the articles of the base that filings replaced, the newest first (the
// last 20 are kept in the user's data folder), and the way to bring one back as it was.
class TfReplaced : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfReplaced)

public:
    explicit TfReplaced(BaseController *controller, QWidget *parent = nullptr);

    // Lists the kept articles afresh.
    void ReadKept();
    // Brings back the article chosen in the list.
    void btnRestoreClick();

    QTreeWidget *list = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *lblStatus = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    BaseController *FController;
};
