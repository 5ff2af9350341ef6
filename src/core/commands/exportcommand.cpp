/*
 * Turns the export command's arguments into one DataExport run. The options are parsed, and only
 * three shapes are accepted: a requisition with --file, a requisition with --send, or a group with
 * --send. The exporter is then set up for the whole group, or for the one requisition inside its
 * own job posting group. exportProcessCommand lists the command and points its run at
 * exportFromCommandLine. Only after a completed file export is the saved path told to the user.
 */
#include "commands/exportcommand.h"

#include "datastore/merrowinddata.h"
#include "delivery/dataexport.h"
#include "shared/usertalk.h"

namespace mw {

namespace {

// The usage line that every refusal of this command repeats.
const QString kUsage =
    QStringLiteral("REQ --file PATH.xls|PATH.csv|PATH.txt | REQ --send | --group ID [--continuous] --send");

// Each refusal names the command "export" and shows kUsage after the reason.
OperationResult usage(UserTalk& talk, const QString& why)
{
    return refuseArguments(talk, QStringLiteral("export"), why, kUsage);
}

} // namespace

ProcessCommand exportProcessCommand()
{
    ProcessCommand c;
    c.name = QStringLiteral("export");
    c.menuObject = QStringLiteral("JobData1");
    c.menuPath = QStringLiteral("Requisition > Job Data > Export");
    c.summary = QStringLiteral(
        "Saves a requisition's applications at PATH, made from the export templates of the working directory "
        "(a workbook for .xls, a comma-separated file for .csv or .txt), or mails them to its department "
        "(a workbook or a comma-separated file, as the general settings say); "
        "with --group, mails every requisition of the job posting group (--continuous: its "
        "continuous-recruitment requisitions) its own list.");
    c.argumentsUsage = kUsage;
    c.minArguments = 0;
    c.maxArguments = 1;
    c.run = &exportFromCommandLine;
    return c;
}

OperationResult exportFromCommandLine(TMerrowindData& data, UserTalk& talk, const QStringList& arguments)
{
    QString req;
    QString file;
    QString group;
    bool hasFile = false;
    bool hasGroup = false;
    bool send = false;
    bool continuous = false;
    // Options are matched by exact name or by a prefix ending in "=". Any other word is taken as
    // the requisition number, so a later bare word replaces an earlier one.
    for (const QString& a : arguments) {
        if (a == QLatin1String("--send")) {
            send = true;
        } else if (a == QLatin1String("--continuous")) {
            continuous = true;
        } else if (a.startsWith(QLatin1String("--file="))) {
            // mid(7) drops the seven characters of "--file=", so "--file=out.csv" gives "out.csv".
            // The path is kept untrimmed here and tested trimmed below.
            file = a.mid(7);
            hasFile = true;
        } else if (a.startsWith(QLatin1String("--group="))) {
            group = a.mid(8).trimmed();
            hasGroup = true;
        } else {
            req = a.trimmed();
        }
    }
    // Exactly one of a group and a requisition must be given. With both, or with neither, the two
    // sides are equal and the run is refused.
    if (hasGroup == !req.isEmpty())
        return usage(talk, QStringLiteral("give either a requisition number or --group"));
    // Likewise exactly one of --file and --send must be given.
    if (hasFile == send)
        return usage(talk, QStringLiteral("give either --file PATH or --send"));
    if (hasGroup && hasFile)
        return usage(talk, QStringLiteral("a group's lists are mailed (--send), not saved"));
    if (hasFile && file.trimmed().isEmpty())
        return usage(talk, QStringLiteral("--file needs a path"));
    // Settings stands for the kind when mailing. For a file, an answer of Settings from
    // ExportFileKind means the extension was not recognized, and the run is refused below.
    const DataExport::FileKind kind = hasFile ? ExportFileKind(file) : DataExport::FileKind::Settings;
    if (hasFile && kind == DataExport::FileKind::Settings)
        return usage(talk, QStringLiteral("the extension of %1 chooses what is made: .xls for a workbook, .csv or .txt "
                                          "for comma-separated text")
                               .arg(file.trimmed()));

    DataExport exporter(data, talk);
    if (hasGroup) {
        // A group export passes the group as both group arguments and no requisition. --continuous
        // picks ExportAll; without it ExportAllJobs is set.
        exporter.Setup(group, group, QString());
        exporter.ExportAll = continuous;
        exporter.ExportAllJobs = !continuous;
    } else {
        // The number is looked up before the requisition is loaded, so an unknown one is refused
        // as a usage fault instead of reaching the exporter.
        if (!data.database()
                 .exec(QStringLiteral("SELECT ReqNumber FROM requisitions WHERE ReqNumber = ?"), {req})
                 .next())
            return usage(talk, QStringLiteral("there is no requisition %1").arg(req));
        TRequistionData r;
        data.LoadRequisition(req, r);
        // The requisition is exported within its own job posting group, which comes from the
        // loaded record.
        exporter.Setup(r.JobPostingID, r.JobPostingID, req);
        if (hasFile) {
            exporter.SaveFileTo = file;
            exporter.Kind = kind;
        }
    }
    // These are set after the branch, so a single requisition also carries --continuous through to
    // the exporter.
    exporter.SendToDept = send;
    exporter.Continuous = continuous;
    OperationResult result = exporter.Export();
    // Only a completed file export gets this text. Declined, failed and mailed results go back as
    // the exporter gave them.
    if (result.isDone() && hasFile) {
        // Said here, as the window says it by opening the file; the counts stay unprinted.
        result.text = QStringLiteral("Export File Saved: ") + exporter.SaveFileTo;
        talk.inform(result.text);
    }
    return result;
}

} // namespace mw
