// The design's name of each control stays with it as its objectName: that
// is how tests and the desktop checks find a control, while the code names
// it for its role.
#pragma once

#include <QObject>

#include <initializer_list>

namespace controls {

struct DesignName {
    QObject *control;
    const char *name;
};

inline void setDesignNames(std::initializer_list<DesignName> names)
{
    for (const DesignName &n : names)
        n.control->setObjectName(QString::fromLatin1(n.name));
}

} // namespace controls
