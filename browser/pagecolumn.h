#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The main window's right side in its classic form: the lowered panel `pnlMain` with the line
// "Документация взята с сайтов" and the two sites' links over `pnlText`, the panel that holds the
// reader pane.
class PageColumn : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageColumn)

public:
    explicit PageColumn(QWidget *parent = nullptr);

    // The host names the two links show.
    void setSites(const QString &first, const QString &second);
    // The reader pane fills the text panel.
    void setPane(QWidget *pane);

signals:
    // A link clicked, or taken with Enter or Space: 1 or 2.
    void siteChosen(int site);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutControls();

    QFrame *pnlMain = nullptr;
    QLabel *lblLink = nullptr;
    QLabel *lblLink1 = nullptr;
    QLabel *lblLink2 = nullptr;
    QFrame *pnlText = nullptr;
};
