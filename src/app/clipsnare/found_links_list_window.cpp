/*
 * Shows the owner's link rows in a tree widget, newest at the top, while rows_ keeps them oldest
 * first so that indices match the owner's list. addNewest, setRow and dropOldest change rows_ and
 * the tree items together. Each of them then calls choiceChanged to refresh the buttons and the
 * count. The buttons and item activation emit the chosen index counted from the oldest, and acting
 * on it is left to the owner.
 */
#include "clipsnare/found_links_list_window.h"

#include "controls/button.h"
#include "controls/design_names.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace clipsnare {

namespace {
// Columns is the column count, 5, because it follows the last column.
enum Column { Time, Kind, Name, Host, Detail, Columns };
} // namespace

FoundLinksListWindow::FoundLinksListWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle("Found Links");
    list_ = new QTreeWidget;
    list_->setColumnCount(Columns);
    list_->setHeaderLabels({"Time", "Kind", "Name", "Host", "Size / Duration"});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(false);
    // Only the Name column takes spare width. The others fit their contents, and the last section
    // no longer stretches to fill.
    list_->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    for (int column : {Time, Kind, Host, Detail})
        list_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    countText_ = new QLabel;
    downloadButton_ = new controls::Button("Download");
    playButton_ = new controls::Button("Play");
    copyLinkButton_ = new controls::Button("Copy Link");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(countText_, 1);
    buttons->addWidget(downloadButton_);
    buttons->addWidget(playButton_);
    buttons->addWidget(copyLinkButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    resize(720, 360);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &FoundLinksListWindow::choiceChanged);
    connect(downloadButton_, &QPushButton::clicked, this, [this] {
        if (chosen() >= 0)
            emit downloadAsked(chosen());
    });
    connect(playButton_, &QPushButton::clicked, this, [this] {
        if (chosen() >= 0)
            emit playAsked(chosen());
    });
    connect(copyLinkButton_, &QPushButton::clicked, this, [this] {
        if (chosen() >= 0)
            emit copyAsked(chosen());
    });
    connect(list_, &QTreeWidget::itemActivated, this, [this] {
        // Double-click or Enter plays only when the row can play; downloading needs the button.
        if (chosen() >= 0 && rows_[static_cast<std::size_t>(chosen())].canPlay)
            emit playAsked(chosen());
    });
    controls::setDesignNames({
        {list_, "list"},
        {countText_, "count"},
        {downloadButton_, "download"},
        {playButton_, "play"},
        {copyLinkButton_, "copyLink"},
    });
    // Before any row arrives, this disables every button and sets the count to "0 links".
    choiceChanged();
}

int FoundLinksListWindow::rows() const
{
    return static_cast<int>(rows_.size());
}

// The list shows the newest at the top: row r of the list is link
// rows() - 1 - r.
int FoundLinksListWindow::chosen() const
{
    const QTreeWidgetItem *item = list_->currentItem();
    // A current item that is not selected counts as no choice.
    if (!item || !item->isSelected())
        return -1;
    // E.g. with 5 rows, the top item (list row 0) is link 4 and the bottom item (row 4) is link 0.
    return rows() - 1 - list_->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
}

void FoundLinksListWindow::addNewest(const Row &row)
{
    // The row is pushed before showRow so that rows() already counts it and its index rows() - 1
    // maps to list row 0, the item just inserted at the top.
    rows_.push_back(row);
    list_->insertTopLevelItem(0, new QTreeWidgetItem);
    showRow(rows() - 1, row);
    choiceChanged();
}

void FoundLinksListWindow::setRow(int index, const Row &row)
{
    if (index < 0 || index >= rows())
        return;
    rows_[static_cast<std::size_t>(index)] = row;
    showRow(index, row);
    choiceChanged();
}

void FoundLinksListWindow::dropOldest(int n)
{
    // Clamped so that asking for more than exist empties the list instead of erasing past the end
    // of rows_.
    n = std::min(n, rows());
    for (int i = 0; i < n; ++i)
        delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
    rows_.erase(rows_.begin(), rows_.begin() + n);
    choiceChanged();
}

void FoundLinksListWindow::showRow(int index, const Row &row)
{
    // Maps the index from the oldest to a list row, the reverse of chosen().
    QTreeWidgetItem *item = list_->topLevelItem(rows() - 1 - index);
    // Texts from traffic: plain, never markup.
    const monitor::FoundLinkRow &t = row.texts;
    item->setText(Time, t.time);
    item->setText(Kind, t.kind);
    item->setText(Name, t.name);
    item->setText(Host, t.host);
    item->setText(Detail, t.detail);
    item->setToolTip(Name, t.name);
}

void FoundLinksListWindow::choiceChanged()
{
    const int index = chosen();
    // No choice gives a null row, which disables all three buttons and clears Download's tooltip.
    const Row *row = index >= 0 ? &rows_[static_cast<std::size_t>(index)] : nullptr;
    downloadButton_->setEnabled(row && row->canDownload);
    downloadButton_->setToolTip(row ? row->whyNoDownload : QString());
    playButton_->setEnabled(row && row->canPlay);
    copyLinkButton_->setEnabled(row != nullptr);
    // Only exactly one link is singular; zero reads "0 links".
    countText_->setText(rows() == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(rows()));
}

} // namespace clipsnare
