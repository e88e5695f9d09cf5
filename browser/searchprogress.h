#pragma once

#include <QString>

class QProgressBar;
class QStatusBar;

// The bar in the status line while a search runs, right of the status text: made for pages
// pages, brought up to date as the search reports (pagesToRead is -1 until the listing is whole).
QProgressBar *NewSearchProgress(QStatusBar *status, const QString &statusText, int pages);
void ShowSearchProgress(QProgressBar *bar, int pagesRead, int pagesToRead);
