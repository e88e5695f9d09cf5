#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QTabWidget;
class ReaderPane;

// The main window's right side in its classic form: the lowered panel `pnlMain` with the line
// "Документация взята с сайтов" and the two sites' links over `pnlText`, the panel that holds the
// reader panes, one a tab. With one tab no tab bar shows: the page fills the panel as it always
// did.
class PageColumn : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageColumn)

public:
    using PaneMaker = std::function<ReaderPane *(QWidget *parent)>;
    explicit PageColumn(PaneMaker makePane, QWidget *parent = nullptr);

    // The host names the two links show.
    void setSites(const QString &first, const QString &second);

    ReaderPane *currentReader() const;
    QList<ReaderPane *> readers() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    // A new tab: in front, after the current one; else behind, after the last. readerAdded tells
    // of it first.
    ReaderPane *addReader(bool makeCurrent);
    // The last tab stays.
    void closeReader(ReaderPane *reader);
    // Ctrl+Tab (1) and Ctrl+Shift+Tab (-1), round the tabs.
    void stepReader(int step);
    void setReaderTitle(ReaderPane *reader, const QString &title);
    // The line with the sites' links, hidden while reading full screen.
    QList<QWidget *> siteLine() const;
    // The text at most width pixels wide, in the middle of the column; 0: as wide as the column.
    void setReadingWidth(int width);
    int textWidth() const;

signals:
    // A link clicked, or taken with Enter or Space: 1 or 2.
    void siteChosen(int site);
    void readerAdded(ReaderPane *reader);
    void currentReaderChanged(ReaderPane *reader);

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
    int FReadingWidth = 0;
    QTabWidget *tabsReader = nullptr;
    PaneMaker FMakePane;
};
