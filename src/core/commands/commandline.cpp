#include "commands/commandline.h"

#include "access/logon.h"
#include "access/menurules.h"
#include "commands/consoletalk.h"
#include "commands/exportcommand.h"
#include "commands/reportcommand.h"
#include "commands/sendcommand.h"
#include "datastore/createdatabase.h"
#include "datastore/merrowinddata.h"
#include "datastore/migrations.h"
#include "delivery/websend.h"
#include "import/importrun.h"
#include "import/notices.h"
#include "import/scanapps.h"
#include "maintenance/flagprocesses.h"
#include "maintenance/packing.h"
#include "maintenance/purge.h"
#include "shared/identifiers.h"
#include "shared/platform.h"

#include <QDir>
#include <QProcessEnvironment>

namespace mw {

namespace {

// A command of no arguments that runs a menu command's operation.
ProcessCommand plain(const char* name, const char* menuObject, const char* menuPath, const char* summary,
                     OperationResult (*operation)(TMerrowindData&, UserTalk&))
{
    ProcessCommand c;
    c.name = QLatin1String(name);
    c.menuObject = QLatin1String(menuObject);
    c.menuPath = QLatin1String(menuPath);
    c.summary = QLatin1String(summary);
    c.run = [operation](TMerrowindData& data, UserTalk& talk, const QStringList&) { return operation(data, talk); };
    return c;
}

// A command that works on everything, or on one job posting group with --group.
ProcessCommand groupCommand(const char* name, const char* menuObject, const char* menuPath, const char* summary,
                            OperationResult (*all)(TMerrowindData&, UserTalk&),
                            OperationResult (*group)(TMerrowindData&, UserTalk&, const QString&))
{
    ProcessCommand c = plain(name, menuObject, menuPath, summary, all);
    c.argumentsUsage = QStringLiteral("[--group ID]");
    c.takesGroup = true;
    c.run = [all, group](TMerrowindData& data, UserTalk& talk, const QStringList& arguments) {
        return arguments.isEmpty() ? all(data, talk) : group(data, talk, arguments.first());
    };
    return c;
}

OperationResult notifyOneGroup(TMerrowindData& data, UserTalk& talk, const QString& group)
{
    return notifyGroup(data, talk, group);
}

OperationResult reloadAll(TMerrowindData& data, UserTalk& talk) { return reloadWebSiteCommand(data, talk); }

OperationResult reloadOneGroup(TMerrowindData& data, UserTalk& talk, const QString& group)
{
    return reloadWebSiteForGroupCommand(data, talk, group);
}

OperationResult importFromCommandLine(TMerrowindData& data, UserTalk& talk, const QStringList& arguments)
{
    QStringList rest = arguments;
    const bool dryRun = rest.removeAll(QStringLiteral("--dry-run")) > 0;
    const int kind = ImportRun::kindOfName(rest.value(0));
    if (kind < 0)
        return refuse(talk,
                      QStringLiteral("merrowind run import: the kind is all, applicants or requisitions, not \"%1\"")
                          .arg(printableText(rest.value(0))));
    return importCommand(data, talk, kind, rest.value(1), dryRun, true);
}

struct Parsed
{
    QString command;
    QStringList arguments;
    QString user;
    bool userGiven = false;
    bool yes = false;
    QString database;
    QString group;
    bool groupGiven = false;
    bool dryRun = false;
    QStringList handed; // options the command reads itself: "--file=PATH", "--send", "--unsent", ...
    bool help = false;
    QString error;
};

Parsed parse(const QStringList& args)
{
    Parsed p;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const auto value = [&](const QString& option) -> QString {
            if (a.startsWith(option + QLatin1Char('=')))
                return a.mid(option.size() + 1);
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--"))) {
                p.error = option + QStringLiteral(" needs a value");
                return QString();
            }
            return args.at(++i);
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            p.help = true;
        } else if (a == QLatin1String("--yes") || a == QLatin1String("-y")) {
            p.yes = true;
        } else if (a == QLatin1String("--dry-run")) {
            p.dryRun = true;
        } else if (a == QLatin1String("--send") || a == QLatin1String("--continuous") ||
                   a == QLatin1String("--unsent") || a == QLatin1String("--all") ||
                   a == QLatin1String("--initial-forms") || a == QLatin1String("--final-forms")) {
            p.handed << a;
        } else if (const QString withValue = a.section(QLatin1Char('='), 0, 0);
                   withValue == QLatin1String("--file") || withValue == QLatin1String("--resend") ||
                   withValue == QLatin1String("--applicant") || withValue == QLatin1String("--pdf")) {
            p.handed << withValue + QLatin1Char('=') + value(withValue);
        } else if (a == QLatin1String("--user") || a.startsWith(QLatin1String("--user="))) {
            p.user = value(QStringLiteral("--user"));
            p.userGiven = true;
        } else if (a == QLatin1String("--database") || a.startsWith(QLatin1String("--database="))) {
            p.database = value(QStringLiteral("--database"));
        } else if (a == QLatin1String("--group") || a.startsWith(QLatin1String("--group="))) {
            p.group = value(QStringLiteral("--group"));
            p.groupGiven = true;
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            // A mistyped --database=ADDRESS is quoted with its password masked.
            const qsizetype equals = a.indexOf(QLatin1Char('='));
            p.error = QStringLiteral("unknown option ") +
                      (equals < 0 ? a : a.left(equals + 1) + maskedAddress(a.mid(equals + 1)));
        } else if (p.command.isEmpty()) {
            p.command = a;
        } else {
            p.arguments << a;
        }
        if (!p.error.isEmpty())
            break;
    }
    return p;
}

// The requisition numbers and applicant identifiers a command line names (send REQ,
// send REQ --applicant ID or "applicant ID", export REQ, report requisition REQ):
// the first that fails the identifier rule, as a usage error; empty when none does.
QString identifierArgumentFault(const Parsed& p)
{
    QList<std::pair<QString, QString>> named; // what, value
    const QString first = p.arguments.value(0);
    if (p.command == QLatin1String("send") || p.command == QLatin1String("export")) {
        if (!p.arguments.isEmpty() && !p.groupGiven)
            named.append({QStringLiteral("requisition number"), first});
        if (p.command == QLatin1String("send")) {
            if (p.arguments.size() >= 3 && p.arguments.at(1).toLower() == QLatin1String("applicant"))
                named.append({QStringLiteral("applicant identifier"), p.arguments.at(2)});
            for (const QString& option : p.handed)
                if (option.startsWith(QLatin1String("--applicant=")))
                    named.append({QStringLiteral("applicant identifier"), option.mid(12)});
        }
    } else if (p.command == QLatin1String("report") && first.toLower() == QLatin1String("requisition") &&
               p.arguments.size() >= 2) {
        named.append({QStringLiteral("requisition number"), p.arguments.at(1)});
    }
    for (const auto& [what, value] : std::as_const(named))
        if (const QString fault = identifierFault(value); !fault.isEmpty())
            return QStringLiteral("the %1 \"%2\" %3").arg(what, printableText(value), fault);
    return QString();
}

QString defaultPassword(const QString& userId, bool terminal)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("MERROWIND_PASSWORD")))
        return env.value(QStringLiteral("MERROWIND_PASSWORD"));
    if (!terminal)
        return QString();
    return readPasswordFromTerminal(QStringLiteral("Password for %1: ").arg(userId));
}

} // namespace

OperationResult refuseArguments(UserTalk& talk, const QString& command, const QString& why, const QString& usage)
{
    return refuse(talk, QStringLiteral("merrowind run %1: %2\nusage: merrowind run %1 %3").arg(command, why, usage));
}

const std::vector<ProcessCommand>& processCommands()
{
    static const std::vector<ProcessCommand> commands = {
        plain("expire-rif", "ProcessRIF1", "Process > RIF Expired Dates",
              "Clears RIF flags whose expiry date has come.", &ProcessRIFCommand),
        plain("expire-not-rehirable", "NotRehirableExpiredDates1", "Process > Not Rehirable Expired Dates",
              "Clears not-rehirable flags whose expiry date has come.", &NotRehirableExpiredDatesCommand),
        plain("process-not-rehirable", "ProcessNotRehirable1", "Process > Process Not Rehirable",
              "Closes the unreviewed applications of not-rehirable applicants.", &ProcessNotRehirableCommand),
        plain("mark-old-reviewed", "MarkOldApplicantsAsReviewed1", "Process > Mark Old Applicants As Reviewed",
              "Marks unreviewed applications 30 or more days old as reviewed.", &MarkOldApplicantsAsReviewed),
        plain("pack", "PackDatabase1", "Process > Pack Database",
              "Compacts the database; no other running copy may be attached.", &PackDatabaseCommand),
        []() {
            ProcessCommand c;
            c.name = QStringLiteral("import");
            c.menuObject = QStringLiteral("Export1");
            c.menuPath = QStringLiteral("Import > All Data, Applicants, Requisitions");
            c.summary = QStringLiteral(
                "Imports the HR system's export of the kind (all, applicants or requisitions) from FILE, or from "
                "the file the general settings name, then marks scanned applications, updates the RIF and "
                "not-rehirable flags and notifies users. --dry-run reads and checks the whole file, changes "
                "nothing and tells what would be stored and which lines would stop the import.");
            c.argumentsUsage = QStringLiteral("KIND [FILE] [--dry-run]");
            c.minArguments = 1;
            c.maxArguments = 2;
            c.takesDryRun = true;
            c.run = &importFromCommandLine;
            return c;
        }(),
        plain("scan", "ScannForApplications1", "Process > Scan For Applications",
              "Sets each applicant's scanned flag by whether the directory of scanned applications holds his "
              "document.",
              &ScanForApplicationsCommand),
        groupCommand("notify", "ResendNotifyList1", "Import > Resend Notify List",
                     "E-mails each job posting group's followers (or one group's with --group) the requisitions "
                     "with unreviewed applications.",
                     &notifyAll, &notifyOneGroup),
        groupCommand("reload-web-site", "ReloadWebSite1", "Process > Reload Web Site",
                     "Uploads again every web requisition's documents and index page (or one job posting group's "
                     "with --group).",
                     &reloadAll, &reloadOneGroup),
        exportProcessCommand(),
        sendProcessCommand(),
        reportProcessCommand(),
        plain(
            "purge", "PurgeFiles1", "Process > Purge Files",
            "Deletes the applicants whose purge date has passed (unless they may not be purged; RIF and "
            "not-rehirable flags keep them until they expire), the scanned documents of applicants no longer "
            "there once PurgeDays old, and with Delete Invalid the applications left without requisition or "
            "applicant.",
            +[](TMerrowindData& data, UserTalk& talk) { return PurgeFilesCommand(data, talk); }),
        plain("mark-old-requisitions", "MarkOldRequisitions1", "Process > Mark Old Requisitions",
              "Marks for deletion the filled requisitions and those posted PurgeDays or more days ago, and tells "
              "each job posting group's main user by e-mail.",
              &MarkOldRequisitionsCommand),
        plain(
            "delete-old-requisitions", "DeleteOldRequestions1", "Process > Delete Old Requisitions",
            "Deletes the requisitions marked for deletion with their applications, once their web directory is "
            "removed, and department contacts not updated for a year.",
            +[](TMerrowindData& data, UserTalk& talk) { return DeleteOldRequisitionsCommand(data, talk); }),
        plain("remove-filled-from-web", "RemoveReqsFromWeb1", "Process > Remove Filled Reqs From Web",
              "Removes the web directories of filled requisitions from the web server.",
              &RemoveFilledReqsFromWebCommand),
        plain(
            "delete-invalid-applications", "DeleteInvalidApplications1", "Process > Delete Invalid Applications",
            "Deletes the applications whose requisition or applicant is no longer there.",
            +[](TMerrowindData& data, UserTalk& talk) { return DeleteInvalidApplicationsCommand(data, talk); }),
    };
    return commands;
}

const ProcessCommand* findProcessCommand(const QString& name)
{
    for (const ProcessCommand& c : processCommands())
        if (c.name == name)
            return &c;
    return nullptr;
}

QString programUsage()
{
    return QStringLiteral("Usage:\n"
                          "  merrowind [-S]                    start the program (-S: without the splash window)\n"
                          "  merrowind run COMMAND [ARGUMENTS] [--user ID] [--yes] [--database LOCATION]\n"
                          "                                    run a process without windows (merrowind run --help)\n"
                          "  merrowind --create-database DIR|postgresql://... [--demo]\n"
                          "                                    make a new database (with demonstration data)\n"
                          "  merrowind --upgrade-database [DIR|postgresql://...] [--yes]\n"
                          "                                    bring a database made by an older version to\n"
                          "                                    this version's layout (no copy may run on it)\n"
                          "  merrowind --version               the version\n"
                          "  merrowind --help                  this text\n"
                          "\n"
                          "The database is, in this order: --database (for run), the environment variable\n"
                          "MERROWIND_DATABASE, the key Databases/Merrowind of /etc/xdg/Merrowind/Merrowind.conf,\n"
                          "the working directory.\n\n") +
           runUsage();
}

QString runUsage()
{
    QString text =
        QStringLiteral("merrowind run COMMAND [ARGUMENTS] [--user ID] [--yes] [--database LOCATION]\n"
                       "\n"
                       "Runs the operation of a menu command without windows, as the user ID. The password\n"
                       "comes from the environment variable MERROWIND_PASSWORD, or is asked on the terminal.\n"
                       "Without --user only a new database whose single user is SUPERVISOR without a\n"
                       "password is accepted. The user's rights decide as in the menu.\n"
                       "\n"
                       "  --yes       answer Yes to the command's question; without it the question is shown\n"
                       "              and nothing is changed\n"
                       "  --database  a database directory or postgresql://user:password@host:port/name\n"
                       "\n"
                       "Progress goes to the error stream, the results to the output stream. Ctrl-C cancels\n"
                       "at the next item, as the Cancel button does.\n"
                       "Exit status, the same for every command:\n"
                       "  0  done: the work ran to its end, also when there was nothing to do\n"
                       "  1  failed: an error ended the work (the database, a file, the mail or web server;\n"
                       "     an import that stored its file but could not send its notices; a dry run that\n"
                       "     found lines that would stop the import), or the command line makes no sense (an\n"
                       "     unknown command, report, option, requisition or job posting group), told with the\n"
                       "     usage\n"
                       "  2  declined: the question was not confirmed (no --yes)\n"
                       "  3  refused: the logon was refused, or the user may not do it (a right his profile\n"
                       "     lacks, a requisition or job posting group outside a restricted user's groups)\n"
                       "  4  cancelled: Ctrl-C; what was committed before stays\n"
                       "\n"
                       "Commands:\n");
    const QString indent(27, QLatin1Char(' '));
    for (const ProcessCommand& c : processCommands()) {
        QString head = QStringLiteral("  ") + c.name;
        if (!c.argumentsUsage.isEmpty())
            head += QLatin1Char(' ') + c.argumentsUsage;
        // The summary in lines of at most 80 columns beside the command.
        text += head.size() > 26 ? head + QLatin1Char('\n') + indent : head.leftJustified(26) + QLatin1Char(' ');
        int column = 27;
        bool first = true;
        for (const QString& word : c.summary.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!first && column + 1 + word.size() > 80) {
                text += QLatin1Char('\n') + indent;
                column = 27;
                first = true;
            }
            if (!first) {
                text += QLatin1Char(' ');
                ++column;
            }
            text += word;
            column += int(word.size());
            first = false;
        }
        text += QLatin1Char('\n') + indent + QStringLiteral("(") + c.menuPath + QStringLiteral(")\n");
    }
    return text;
}

int createDatabaseCommand(const QStringList& arguments, CommandLineContext& context)
{
    QTextStream& out = *context.out;
    QTextStream& err = *context.err;
    bool demo = false;
    QString where;
    for (const QString& a : arguments) {
        if (a == QLatin1String("--demo")) {
            demo = true;
        } else if (a.startsWith(QLatin1String("-")) || !where.isEmpty()) {
            where.clear();
            break;
        } else {
            where = a;
        }
    }
    if (where.isEmpty()) {
        err << "usage: merrowind --create-database DIR|postgresql://... [--demo]\n";
        err.flush();
        return ExitFailed;
    }
    if (demo && !context.demoData) {
        err << "Merrowind: this program cannot make the demonstration data.\n";
        err.flush();
        return ExitFailed;
    }
    try {
        const DatabaseLocation location = DatabaseLocation::parse(where);
        const bool sqlite = location.dialect == Dialect::SQLite;
        if (sqlite)
            QDir().mkpath(location.directory);
        createDatabase(location);
        out << "Created a new Merrowind database in " << location.describe() << "\n";
        if (demo) {
            // Templates belong in the working directory the program is started in: the
            // database directory for the embedded database.
            const QDir working(context.workingDirectory);
            const QString documents = sqlite ? QDir(location.directory).filePath(QStringLiteral("scans"))
                                             : working.filePath(QStringLiteral("merrowind-scans"));
            const QString templates = sqlite ? location.directory : working.path();
            const QStringList users = context.demoData(location, documents, templates);
            out << "Filled it with demonstration data; scanned documents are in " << documents << "\n";
            out << "Templates and form directories are in " << templates << "\n";
            out << "Demo users (user id / password / profile):\n";
            for (const QString& u : users)
                out << "  " << u << "\n";
        }
        out.flush();
        return ExitDone;
    } catch (const DbError& e) {
        out.flush();
        err << "Merrowind: " << terminalText(e.message()) << "\n";
        err.flush();
        return ExitFailed;
    } catch (const std::exception& e) {
        out.flush();
        err << "Merrowind: " << terminalText(QString::fromLocal8Bit(e.what())) << "\n";
        err.flush();
        return ExitFailed;
    }
}

int upgradeDatabaseCommand(const QStringList& arguments, CommandLineContext& context)
{
    QTextStream& out = *context.out;
    QTextStream& err = *context.err;
    bool yes = false;
    QString where;
    for (const QString& a : arguments) {
        if (a == QLatin1String("--yes") || a == QLatin1String("-y")) {
            yes = true;
        } else if (a.startsWith(QLatin1String("-")) || !where.isEmpty()) {
            err << "usage: merrowind --upgrade-database [DIR|postgresql://...] [--yes]\n";
            err.flush();
            return ExitFailed;
        } else {
            where = a;
        }
    }
    try {
        const DatabaseLocation location =
            where.isEmpty() ? DatabaseLocation::resolve(context.workingDirectory) : DatabaseLocation::parse(where);
        const int layout = databaseLayout(location);
        if (layout >= Schema::Version) {
            out << "The database " << location.describe() << " has layout " << layout << " already: nothing to do.\n";
            out.flush();
            return ExitDone;
        }
        if (!yes) {
            err << "The database " << location.describe() << " has layout " << layout
                << "; this version of Merrowind needs layout " << Schema::Version << ".\n"
                << "Make a copy of the database, close every running copy of Merrowind and run again with --yes "
                   "to upgrade it.\n";
            err.flush();
            return ExitDeclined;
        }
        const UpgradeReport report = upgradeDatabase(location);
        out << "Upgraded the database " << location.describe() << " from layout " << report.from << " to layout "
            << report.to << ":\n";
        for (const QString& step : report.done)
            out << "  " << step << "\n";
        out.flush();
        return ExitDone;
    } catch (const DbError& e) {
        err << "Merrowind: " << terminalText(e.message()) << "\n";
        err.flush();
        return ExitFailed;
    }
}

int runCommandLine(const QStringList& arguments, CommandLineContext& context)
{
    QTextStream& out = *context.out;
    QTextStream& err = *context.err;
    const Parsed p = parse(arguments);
    if (p.help) {
        out << runUsage();
        out.flush();
        return ExitDone;
    }
    const auto usageError = [&err](const QString& message) {
        err << "merrowind run: " << terminalText(message) << "\n(merrowind run --help lists the commands)\n";
        err.flush();
        return int(ExitFailed);
    };
    if (!p.error.isEmpty())
        return usageError(p.error);
    if (p.command.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const ProcessCommand* command = findProcessCommand(p.command);
    if (!command) {
        QStringList names;
        for (const ProcessCommand& c : processCommands())
            names << c.name;
        return usageError(QStringLiteral("unknown command %1\nusage: merrowind run COMMAND [ARGUMENTS] [--user ID] "
                                         "[--yes] [--database LOCATION]\ncommands: %2")
                              .arg(p.command, names.join(QStringLiteral(", "))));
    }
    // --group ID stands for all the arguments of a command that takes it.
    if (p.groupGiven && command->takesGroup
            ? !p.arguments.isEmpty()
            : (p.arguments.size() < command->minArguments || p.arguments.size() > command->maxArguments))
        return usageError(command->argumentsUsage.isEmpty() ? p.command + QStringLiteral(" takes no arguments")
                                                            : QStringLiteral("usage: merrowind run ") + p.command +
                                                                  QLatin1Char(' ') + command->argumentsUsage);
    if (command->checkArguments)
        if (const QString why = command->checkArguments(p.arguments); !why.isEmpty())
            return usageError(why);
    if (const QString why = identifierArgumentFault(p); !why.isEmpty())
        return usageError(why);
    if (p.dryRun && !command->takesDryRun)
        return usageError(p.command + QStringLiteral(" does not take --dry-run"));
    // Options a command reads itself go to it after its arguments, as written; so does
    // --group to a command that does not take it the usual way. A command whose usage
    // does not name such an option refuses it.
    QStringList handed = p.handed;
    if (p.groupGiven && !command->takesGroup)
        handed << QStringLiteral("--group=") + p.group.trimmed();
    for (const QString& option : std::as_const(handed))
        if (const QString name = option.section(QLatin1Char('='), 0, 0); !command->argumentsUsage.contains(name))
            return usageError(p.command + QStringLiteral(" does not take ") + name);
    if (p.groupGiven && p.group.trimmed().isEmpty())
        return usageError(QStringLiteral("--group needs a job posting group identifier"));
    if (p.userGiven && p.user.trimmed().isEmpty())
        return usageError(QStringLiteral("--user needs a user identifier"));

    // From here on Ctrl-C is the Cancel button (a second one ends the process).
    ConsoleTalk::installInterruptHandler();
    ConsoleTalk::Options options;
    options.yes = p.yes;
    options.terminal = context.terminal;
    ConsoleTalk talk(out, err, options);

    TMerrowindData data;
    QObject::connect(&data, &TMerrowindData::takenForClosed, &data,
                     [&talk] { talk.error(TMerrowindData::takenForClosedText()); });
    try {
        const DatabaseLocation location = p.database.isEmpty() ? DatabaseLocation::resolve(context.workingDirectory)
                                                               : DatabaseLocation::parse(p.database);
        data.open(location);
        data.ReadSettings();
    } catch (const DbError& e) {
        talk.error(e.message());
        return ExitFailed;
    }

    try {
        bool loggedOn = false;
        if (p.userGiven) {
            const QString password =
                context.password ? context.password(p.user) : defaultPassword(p.user, context.terminal);
            loggedOn = LogonWithPassword(data, p.user, password);
        } else {
            loggedOn = LogonFirstRunSupervisor(data);
        }
        switch (admit(data, loggedOn)) {
        case Admission::InvalidLogin:
            talk.error(QStringLiteral("Access Denied To Merrowind, Invalid Login") +
                       (p.userGiven ? QString() : QStringLiteral(" (this database has users: give one with --user)")));
            return ExitRefused;
        case Admission::LoginsDenied:
            talk.error(QStringLiteral("Logins Disabled. Contact System Administrator"));
            return ExitRefused;
        case Admission::Admitted:
            break;
        }

        MenuContext menu;
        menu.rights = data.SecurityData;
        menu.informUsers = data.SystemInfo.InformUsers;
        if (!menuCommandState(command->menuObject, menu).enabled) {
            talk.error(QStringLiteral("%1 may not use %2 (the profile %3 does not allow it)")
                           .arg(data.LoginData.UserID, command->menuPath, data.SecurityData.Security));
            return ExitRefused;
        }

        // A run killed earlier may have left its work folders; a day old, no running copy owns them.
        // Their age is the file system's, so it is told by the wall clock: a day set on the
        // program's clock ahead of it would take a running copy's folders for old.
        deleteLeftoverWorkFolders(QDateTime::currentDateTime().addDays(-1));

        QStringList commandArguments =
            p.groupGiven && command->takesGroup ? QStringList{p.group.trimmed()} : p.arguments;
        if (p.dryRun)
            commandArguments << QStringLiteral("--dry-run");
        commandArguments << handed;
        const OperationResult result = command->run(data, talk, commandArguments);
        data.close();
        // An operation without a results box still says what it did, for the log.
        if (result.text.isEmpty() && (result.isDone() || result.isFailed()) && !result.counts.isEmpty()) {
            out << terminalText(result.countsText()) << '\n';
            out.flush();
        }
        // Ctrl-C that ended a wait (packing's "try again") is a cancel, whatever
        // the operation made of it.
        if (ConsoleTalk::interrupted() && !result.isDone())
            return ExitCancelled;
        return result.exitStatus();
    } catch (const std::exception& e) {
        talk.error(QString::fromStdString(e.what()));
        return ExitFailed;
    }
}

} // namespace mw
