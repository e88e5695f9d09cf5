#pragma once

#include <QDialog>

class TfMain;

// "Articles Generator": writes a new article and files it into the base.
class TfAdd : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAdd)

public:
    TfAdd(const QString &programFolder, TfMain *mainWindow, QWidget *parent = nullptr);

private:
    QString FProgramFolder;
    TfMain *FMain;
};

extern TfAdd *fAdd;
