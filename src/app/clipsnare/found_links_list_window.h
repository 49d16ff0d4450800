// "Found Links": every link offered in this run, newest first, with its
// time, kind, name, host and size or duration, and Download, Play and Copy
// Link for the chosen one. It shows the rows it is given; what the buttons
// do is its owner's.
#pragma once

#include "monitor/found_links.h"

#include <QWidget>

class QLabel;
class QTreeWidget;

namespace controls {
class Button;
}

namespace clipsnare {

class FoundLinksListWindow : public QWidget {
    Q_OBJECT
public:
    struct Row {
        monitor::FoundLinkRow texts;
        bool canDownload = true;
        QString whyNoDownload;
        bool canPlay = true;
    };

    explicit FoundLinksListWindow(QWidget *parent = nullptr);

    // Rows are counted from the oldest, as the run's list counts its links.
    void addNewest(const Row &row);
    void setRow(int index, const Row &row);
    void dropOldest(int count);
    int rows() const;
    // The chosen row's index (from the oldest), or -1.
    int chosen() const;

signals:
    void downloadAsked(int index);
    void playAsked(int index);
    void copyAsked(int index);

private:
    void showRow(int index, const Row &row);
    void choiceChanged();

    QTreeWidget *list_;
    QLabel *countText_;
    controls::Button *downloadButton_;
    controls::Button *playButton_;
    controls::Button *copyLinkButton_;

    std::vector<Row> rows_; // oldest first
};

} // namespace clipsnare
