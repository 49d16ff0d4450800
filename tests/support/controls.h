// A window's control, found by the name the design gives it (its
// objectName), the way the tests reach into a window. A missing control
// fails the test that asked for it.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace testsupport {

template <class T> T *child(const QObject *parent, const QString &name)
{
    if (!parent) {
        ADD_FAILURE() << "no window to find " << name.toStdString() << " in";
        return nullptr;
    }
    T *found = parent->findChild<T *>(name);
    if (!found)
        ADD_FAILURE() << "no " << T::staticMetaObject.className() << " named " << name.toStdString() << " in "
                      << parent->metaObject()->className();
    return found;
}

template <class T> T *child(const QObject &parent, const QString &name)
{
    return child<T>(&parent, name);
}

template <class T, class W> T *child(const QPointer<W> &parent, const QString &name)
{
    return child<T>(parent.data(), name);
}

template <class T, class W> T *child(const std::unique_ptr<W> &parent, const QString &name)
{
    return child<T>(parent.get(), name);
}

// One of a row of controls the design names by its index ("Label2(3)").
template <class T, class W> T *child(const W &parent, const char *name, int index)
{
    return child<T>(parent, QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index));
}

} // namespace testsupport
