#include "clipsnare/news_window.h"

#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/plain_text.h"
#include "desktop/shell.h"
#include "updates/update_check.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace clipsnare {

frmnews::frmnews(const config::DeploymentConfig &config, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Update News");
    setWindowIcon(controls::applicationIcon());
    Image1 = new QLabel;
    Image1->setPixmap(controls::applicationIcon().pixmap(48, 48));
    Image1->setAlignment(Qt::AlignTop);
    Text1 = new QPlainTextEdit;
    Text1->setReadOnly(true);
    Button1 = new controls::Button("Update");
    Command1 = new controls::Button("Close");
    for (controls::Button *b : {Button1, Command1})
        b->setMinimumSize(96, 28);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(Text1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(440, 280);

    const QString page = updates::updatePageAddress(config);
    connect(Button1, &QPushButton::clicked, this, [this, page] { desktop::Shell::openOrTell(this, page); });
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    controls::makeLabelsPlain(this);
}

} // namespace clipsnare
