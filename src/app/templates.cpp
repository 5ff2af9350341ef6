// mw_templates DIR: writes the demonstration templates into DIR, for an
// installation's data folder (the build runs it).

#include "demo/demotemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <exception>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: mw_templates DIR\n";
        return 1;
    }
    try {
        if (!QDir().mkpath(args.at(1))) {
            QTextStream(stderr) << "mw_templates: cannot make " << args.at(1) << "\n";
            return 1;
        }
        mw::writeDemoTemplates(args.at(1));
    } catch (const std::exception& e) {
        QTextStream(stderr) << "mw_templates: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
