#include "support/desktop.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace testsupport {

namespace {

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
           && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

bool onDesktop()
{
    return QGuiApplication::platformName() != "offscreen" && QGuiApplication::primaryScreen();
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QString saveScreenshot(const QImage &screen, const QString &name)
{
    QString folder = qEnvironmentVariable("CLIPSNARE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = CLIPSNARE_BIN_DIR "/../screenshots";
    QDir().mkpath(folder);
    QString path = QDir(folder).absoluteFilePath(name + ".png");
    screen.save(path);
    return path;
}

double drawnShare(const QImage &screen, const QRect &area, const QColor &background)
{
    const QRect r = area.intersected(screen.rect());
    if (r.isEmpty())
        return 0;
    qint64 drawn = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            drawn += !near(c, Qt::black) && !near(c, background);
        }
    return static_cast<double>(drawn) / (static_cast<double>(r.width()) * r.height());
}

QRect screenRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace testsupport
