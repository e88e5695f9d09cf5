#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The program's file dialogs in Russian throughout: Qt's own translation leaves the kinds of
// the files listed («Folder», «jpg File») in English.
void SpeakRussian(QFileDialog &dialog);

// QFileDialog::getExistingDirectory and getSaveFileName, in Russian.
QString ChooseFolder(QWidget *owner, const QString &caption, const QString &startFolder);
QString ChooseFileToSave(QWidget *owner, const QString &caption, const QString &suggested, const QString &filter);
