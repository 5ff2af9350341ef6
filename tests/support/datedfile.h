#pragma once
// A file of a given size whose time of change is a given day (10 o'clock local time),
// as a scanned document of that day; the test fails at once when it cannot be made.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace mwtest {

inline void writeDatedFile(const QString& path, int size, const QDate& day)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(size, 'x'));
    f.close();
    const time_t when = QDateTime(day, QTime(10, 0)).toSecsSinceEpoch();
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace mwtest
