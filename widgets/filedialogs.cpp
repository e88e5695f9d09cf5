/*
 * Builds Qt's file dialogs with Russian labels and file kinds. ChooseFolder and ChooseFileToSave
 * set up a dialog, and Chosen then translates it, runs it and returns the path picked. The mode
 * has to be set before Chosen, since the label of the accept button depends on it.
 */
#include "widgets/filedialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace {

class RussianFileKinds : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Папка");
        if (info.suffix().isEmpty())
            return QStringLiteral("Файл");
        // suffix() is what follows the last dot: "a.tar.gz" is listed as "Файл gz".
        return QStringLiteral("Файл %1").arg(info.suffix());
    }
};

QString Chosen(QFileDialog &dialog)
{
    SpeakRussian(dialog);
    // A cancelled dialog gives an empty string, and so does an empty selection through value(0).
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

} // namespace

void SpeakRussian(QFileDialog &dialog)
{
    // Static, so that it outlives every dialog that points to it.
    static RussianFileKinds kinds; // the dialogs only borrow it
    dialog.setIconProvider(&kinds);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setLabelText(QFileDialog::Accept, dialog.acceptMode() == QFileDialog::AcceptSave
                                                 ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
}

QString ChooseFolder(QWidget *owner, const QString &caption, const QString &startFolder)
{
    QFileDialog dialog(owner, caption, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return Chosen(dialog);
}

QString ChooseFileToSave(QWidget *owner, const QString &caption, const QString &suggested, const QString &filter)
{
    QFileDialog dialog(owner, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // The folder goes first, as the bare file name is then selected within it.
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    return Chosen(dialog);
}
