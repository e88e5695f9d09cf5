#pragma once

#include <QDialog>

class PageView;

// "Предварительный просмотр": the article as readers will see it, in the program's own page
// view, with the template, the stylesheet and the pictures. The editor fills it; it stays open
// beside the editor and shows the text anew at every preview. Escape closes it, wherever the
// focus is in it.
class TfPreview : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfPreview)

public:
    explicit TfPreview(QWidget *parent = nullptr);

    // Shows the prepared page file at pagePath; the view may read files of folder (the page's
    // own, with its pictures) and workDir (the stylesheet and the header pictures) only.
    void ShowPage(const QString &pagePath, const QString &folder, const QString &workDir);
    // Places the window beside window (right of it, else left of it, where the screen has
    // room), so that it covers as little of it as it can; once, when it is shown first.
    void PlaceBeside(const QWidget *window);

private:
    PageView *pageView = nullptr; // "text"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FPlaced = false;
};
