// reelview's about box.
#pragma once

#include "config/deployment_config.h"

#include <QDialog>

namespace controls {
class Button;
}
class QLabel;

namespace reelview {

class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(const config::DeploymentConfig &config, QWidget *parent = nullptr);

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QLabel *Image1;
    controls::Button *Button1;
};

} // namespace reelview
