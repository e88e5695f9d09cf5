#pragma once

#include <QWidget>

class PageView;

// "Предварительный просмотр": the article as readers will see it, in the program's own page
// view, with the template, the stylesheet and the pictures, beside the text in the editor's own
// window. The editor fills it as the author types; Escape in it hides it (the editor stays).
class TfPreview : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfPreview)

public:
    explicit TfPreview(QWidget *parent = nullptr);

    // Shows the prepared page file at pagePath, again in its place when it is shown already; the
    // view may read files of folder (the page's own, with its pictures) and workDir (the
    // stylesheet and the header pictures) only.
    void ShowPage(const QString &pagePath, const QString &folder, const QString &workDir);

signals:
    void hidden();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageView *pageView = nullptr; // "text"
};
