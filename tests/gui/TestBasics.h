// Small checks the window tests share.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>

// True when the tests run on an X server (Xvfb) rather than offscreen.
inline bool onXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The bytes of a file, empty when it cannot be read.
inline QByteArray fileBytes(const QString &strPath)
{
    QFile File(strPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}
