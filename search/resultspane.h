#pragma once

#include "index/bodymatch.h"

#include <QWidget>

#include <map>
#include <memory>

class BaseController;
class FoundPagesModel;
class PageSearch;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QTimer;
class QToolButton;

// The results pane: a field whose phrase the whole base is searched for as the reader types (a
// moment after the last key; a search still running gives way to the next), the number of pages
// found, and a row for each: title, category, and the text around the first hit. Enter or a
// click opens the article. Down goes from the field into the list, Escape back. Beside the
// field the two switches of the rule (storage/bodymatch.h), remembered for the next start.
class ResultsPane : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsPane)

public:
    explicit ResultsPane(BaseController *controller, QWidget *parent = nullptr);
    // A search still running is stopped.
    ~ResultsPane() override;

    // Shows the pane with the keyboard in the field, its text selected for typing over.
    void focusField();

    SearchQuery query() const;
    FoundPagesModel *model() const { return FModel; }
    bool isSearching() const;

    // How long the pane waits after a key before it searches.
    static constexpr int kPauseMs = 250;
    // How often a running search is asked how far it got and what it found so far.
    static constexpr int kProgressMs = 20;

signals:
    // The article to open, and what to highlight in it.
    void articleChosen(const QString &page, const QString &phrase, bool matchCase);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void phraseChanged();
    void cancelRunning();
    void startSearch();
    void searchEnded(int serial);
    void switchesChanged();
    void choose(const QModelIndex &index);
    void showFirstRow();
    void showProgress();

    // Controls, named like their objectName.
    QLineEdit *eFindText = nullptr;
    QToolButton *btnCloseResults = nullptr;
    QCheckBox *cbMatchCase = nullptr;
    QCheckBox *cbPageTextOnly = nullptr;
    QLabel *lblFound = nullptr;
    QListView *lstFound = nullptr;

    BaseController *FController;
    FoundPagesModel *FModel;
    QTimer *FPause;
    QTimer *FProgress;
    // The running search under the latest serial, and those cancelled until their end comes.
    std::map<int, std::unique_ptr<PageSearch>> FSearches;
    int FSerial = 0;
    SearchQuery FSearched; // of the latest search started
    SearchQuery FShown;    // of the rows shown
    bool FShowingPreview = false; // the rows are the first ones a running search found
};
