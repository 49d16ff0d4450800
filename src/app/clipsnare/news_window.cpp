/*
 * Builds the Update News window: the application icon beside a read-only text box holding the
 * announcement, with Update and Close buttons beneath. Update opens the update page, which is
 * worked out from the deployment config, through the desktop shell. Close closes the window, and
 * the window then deletes itself. showNews replaces the whole text each time it is called.
 */
#include "clipsnare/news_window.h"

#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/design_names.h"
#include "controls/plain_text.h"
#include "desktop/shell.h"
#include "updates/update_check.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace clipsnare {

NewsWindow::NewsWindow(const config::DeploymentConfig &config, QWidget *parent) : QWidget(parent)
{
    // Closing frees the window, so a caller that keeps a raw pointer to it must not use that
    // pointer after the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Update News");
    setWindowIcon(controls::applicationIcon());
    icon_ = new QLabel;
    icon_->setPixmap(controls::applicationIcon().pixmap(48, 48));
    icon_->setAlignment(Qt::AlignTop);
    newsText_ = new QPlainTextEdit;
    newsText_->setReadOnly(true);
    updateButton_ = new controls::Button("Update");
    closeButton_ = new controls::Button("Close");
    for (controls::Button *b : {updateButton_, closeButton_})
        b->setMinimumSize(96, 28);
    auto *top = new QHBoxLayout;
    top->addWidget(icon_);
    top->addWidget(newsText_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(updateButton_);
    buttons->addWidget(closeButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(440, 280);

    // The address is worked out once, here, and captured by value. A later change to the config
    // does not change where Update leads.
    const QString page = updates::updatePageAddress(config);
    connect(updateButton_, &QPushButton::clicked, this, [this, page] { desktop::Shell::openOrTell(this, page); });
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    controls::setDesignNames({
        {newsText_, "Text1"},
        {updateButton_, "Button1"},
        {closeButton_, "Command1"},
        {icon_, "Image1"},
    });
    controls::makeLabelsPlain(this);
}

void NewsWindow::showNews(const QString &text)
{
    newsText_->setPlainText(text);
}

} // namespace clipsnare
