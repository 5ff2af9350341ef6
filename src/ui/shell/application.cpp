/*
 * Wraps the delivery of every event so that a DbError or std::exception thrown by any handler is
 * caught there and shown as an error. Other exception types pass through unchanged.
 */
#include "shell/application.h"

#include "datastore/database.h"
#include "shared/usertalk.h"

#include <QMessageBox>

namespace mw {

MerrowindApplication::MerrowindApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool MerrowindApplication::notify(QObject* receiver, QEvent* event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    // With a talk set, the error goes through it; otherwise it appears in a plain-text critical
    // box. Either way the event counts as not handled.
    if (m_talk) {
        m_talk->error(message);
        return false;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Merrowind"), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

} // namespace mw
