/*
 * Builds a search dialog with its name and title, keeps the main window's pointer, and closes on
 * request.
 */
#include "search/usearch.h"

#include "browser/unit1.h"

TfSearch *fSearch = nullptr;

TfSearch::TfSearch(TfMain *mainWindow, QWidget *parent) : QDialog(parent), FMain(mainWindow)
{
    setObjectName(QStringLiteral("fSearch"));
    setWindowTitle(QStringLiteral("Поиск текста в базе"));
}

void TfSearch::btnOkClick() {}

void TfSearch::btnCloseClick()
{
    close();
}
