// reelview's about box.
#pragma once

#include "config/deployment_config.h"

#include <QDialog>

namespace controls {
// Declared only: the header holds a pointer to it, never a value.
class Button;
}
// Declared only: the members below are pointers.
class QLabel;

namespace reelview {

class PlayerAboutBox : public QDialog {
    Q_OBJECT
public:
    // The config is read only while the dialog is built.
    explicit PlayerAboutBox(const config::DeploymentConfig &config, QWidget *parent = nullptr);

private:
    // Each of these is created in the constructor and owned by the dialog.
    QLabel *productName_, *maker_, *supportNote_, *version_, *release_, *buildDate_, *webSite_, *email_;
    QLabel *icon_;
    controls::Button *closeButton_;
};

} // namespace reelview
