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

class frmnews : public QWidget {
    Q_OBJECT
public:
    explicit frmnews(const config::DeploymentConfig &config, QWidget *parent = nullptr);

    QPlainTextEdit *Text1;
    controls::Button *Button1;
    controls::Button *Command1;
    QLabel *Image1;
};

} // namespace clipsnare
