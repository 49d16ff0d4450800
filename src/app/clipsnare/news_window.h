// "Update News": the text of a new version's announcement, and the way to
// its download page.
#pragma once

#include "config/deployment_config.h"

#include <QWidget>

namespace controls {
class Button;
}
class QLabel;
class QPlainTextEdit;

namespace clipsnare {

class NewsWindow : public QWidget {
    Q_OBJECT
public:
    explicit NewsWindow(const config::DeploymentConfig &config, QWidget *parent = nullptr);

    // The announcement, as the update check read it.
    void showNews(const QString &text);

private:
    QPlainTextEdit *newsText_;
    controls::Button *updateButton_;
    controls::Button *closeButton_;
    QLabel *icon_;
};

} // namespace clipsnare
