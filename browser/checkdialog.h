#pragma once

#include <QDialog>

#include <functional>

class BaseController;
class QLabel;
class QListWidget;
class QPushButton;

// "Проверка базы": what of the base will not survive a Windows disk or a FAT stick, with the
// base's own faults found on the way, in one list; "Исправить…" applies the safe repairs after
// one confirmation and lists what they did and what is left. Shown modally from the main
// window's menu.
class TfCheck : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfCheck)

public:
    explicit TfCheck(BaseController *controller, QWidget *parent = nullptr);

    // Checks the base and lists what it found; the dialog is then ready to be shown.
    void FormShow();
    void btnRepairClick();

    // True once a repair changed the base: the windows must show it anew.
    bool repaired() const { return FRepaired; }
    // The question before the repairs; tests answer it themselves.
    std::function<bool(const QString &question)> confirm;

private:
    void showFindings(const QStringList &before);

    BaseController *FController;
    QLabel *lblSummary = nullptr;
    QListWidget *lstFindings = nullptr;
    QPushButton *btnRepair = nullptr;
    QPushButton *btnClose = nullptr;
    bool FRepaired = false;
};
