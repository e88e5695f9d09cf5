#pragma once

#include <QDialog>

// "О программе...": the program's caption, a warning and the base version.
class TfAbout : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAbout)

public:
    TfAbout(const QString &programFolder, const QString &mainCaption, QWidget *parent = nullptr);

private:
    QString FProgramFolder;
};

extern TfAbout *fAbout;
