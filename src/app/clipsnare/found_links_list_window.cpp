#include "clipsnare/found_links_list_window.h"

#include "controls/button.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace clipsnare {

namespace {
enum Column { Time, Kind, Name, Host, Detail, Columns };
} // namespace

FoundLinksWindow::FoundLinksWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle("Found Links");
    list = new QTreeWidget;
    list->setColumnCount(Columns);
    list->setHeaderLabels({"Time", "Kind", "Name", "Host", "Size / Duration"});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    for (int column : {Time, Kind, Host, Detail})
        list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    count = new QLabel;
    download = new controls::Button("Download");
    play = new controls::Button("Play");
    copyLink = new controls::Button("Copy Link");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(count, 1);
    buttons->addWidget(download);
    buttons->addWidget(play);
    buttons->addWidget(copyLink);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    resize(720, 360);

    connect(list, &QTreeWidget::itemSelectionChanged, this, &FoundLinksWindow::choiceChanged);
    connect(download, &QPushButton::clicked, this, [this] {
        if (chosen() >= 0)
            emit downloadAsked(chosen());
    });
    connect(play, &QPushButton::clicked, this, [this] {
        if (chosen() >= 0)
            emit playAsked(chosen());
    });
    connect(copyLink, &QPushButton::clicked, this, [this] {
        if (chosen() >= 0)
            emit copyAsked(chosen());
    });
    connect(list, &QTreeWidget::itemActivated, this, [this] {
        if (chosen() >= 0 && rows_[static_cast<std::size_t>(chosen())].canPlay)
            emit playAsked(chosen());
    });
    choiceChanged();
}

int FoundLinksWindow::rows() const
{
    return static_cast<int>(rows_.size());
}

// The list shows the newest at the top: row r of the list is link
// rows() - 1 - r.
int FoundLinksWindow::chosen() const
{
    const QTreeWidgetItem *item = list->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return rows() - 1 - list->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
}

void FoundLinksWindow::addNewest(const Row &row)
{
    rows_.push_back(row);
    list->insertTopLevelItem(0, new QTreeWidgetItem);
    showRow(rows() - 1, row);
    choiceChanged();
}

void FoundLinksWindow::setRow(int index, const Row &row)
{
    if (index < 0 || index >= rows())
        return;
    rows_[static_cast<std::size_t>(index)] = row;
    showRow(index, row);
    choiceChanged();
}

void FoundLinksWindow::dropOldest(int n)
{
    n = std::min(n, rows());
    for (int i = 0; i < n; ++i)
        delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
    rows_.erase(rows_.begin(), rows_.begin() + n);
    choiceChanged();
}

void FoundLinksWindow::showRow(int index, const Row &row)
{
    QTreeWidgetItem *item = list->topLevelItem(rows() - 1 - index);
    // Texts from traffic: plain, never markup.
    const monitor::FoundLinkRow &t = row.texts;
    item->setText(Time, t.time);
    item->setText(Kind, t.kind);
    item->setText(Name, t.name);
    item->setText(Host, t.host);
    item->setText(Detail, t.detail);
    item->setToolTip(Name, t.name);
}

void FoundLinksWindow::choiceChanged()
{
    const int index = chosen();
    const Row *row = index >= 0 ? &rows_[static_cast<std::size_t>(index)] : nullptr;
    download->setEnabled(row && row->canDownload);
    download->setToolTip(row ? row->whyNoDownload : QString());
    play->setEnabled(row && row->canPlay);
    copyLink->setEnabled(row != nullptr);
    count->setText(rows() == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(rows()));
}

} // namespace clipsnare
