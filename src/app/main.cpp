// Program entry: the start-up with its windows, or, without any window or display,
// a process run from the command line, a new database, or the help text.

#include "commands/commandline.h"
#include "common/dialogtalk.h"
#include "demo/demodata.h"
#include "shared/platform.h"
#include "shell/application.h"
#include "shell/mainform.h"
#include "shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <unistd.h>

namespace {

// What a command without windows prints to and where it was started.
mw::CommandLineContext consoleContext(QTextStream& out, QTextStream& err)
{
    mw::CommandLineContext context;
    context.out = &out;
    context.err = &err;
    context.workingDirectory = QDir::currentPath();
    context.terminal = ::isatty(STDERR_FILENO) != 0;
    return context;
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList raw = [&] {
        QStringList l;
        for (int i = 0; i < argc; ++i)
            l << QString::fromLocal8Bit(argv[i]);
        return l;
    }();
    if (raw.size() > 1 && raw.at(1) == QLatin1String("--version")) {
        QTextStream(stdout) << "Merrowind " << MERROWIND_VERSION << "\n";
        return 0;
    }
    if (raw.size() > 1 && (raw.at(1) == QLatin1String("--help") || raw.at(1) == QLatin1String("-h"))) {
        QTextStream(stdout) << mw::programUsage();
        return 0;
    }
    const bool run = raw.size() > 1 && raw.at(1) == QLatin1String("run");
    if (run || (raw.size() > 1 && raw.at(1) == QLatin1String("--upgrade-database"))) {
        // No window ever shows here, and no display is needed: reports are painted
        // offscreen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            try {
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mw::TempPath()));
            } catch (const std::exception&) {
                // the command says so itself when it needs the directory
            }
        }
        QGuiApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Merrowind"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        mw::CommandLineContext context = consoleContext(out, err);
        return run ? mw::runCommandLine(raw.mid(2), context) : mw::upgradeDatabaseCommand(raw.mid(2), context);
    }
    const int create = raw.indexOf(QStringLiteral("--create-database"));
    if (create >= 0) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        mw::CommandLineContext context = consoleContext(out, err);
        context.demoData = &mw::fillDemoData;
        return mw::createDatabaseCommand(raw.mid(create + 1), context);
    }

    mw::MerrowindApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merrowind"));
    mw::DialogTalk talk;
    app.setTalk(&talk);
    mw::StartupOptions options;
    options.arguments = QApplication::arguments();
    mw::Startup startup(std::move(options), talk);
    if (startup.start() != mw::Startup::Outcome::Running)
        return 1;
    talk.setParentWidget(startup.mainForm());
    return QApplication::exec();
}
