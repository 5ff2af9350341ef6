/*
 * Runs the report command. "--pdf=FILE" is split from the other words; the first word names the
 * report and a second may be its argument. After the output path is checked, the report is made
 * and then written as PDF, each step under its own cancellable please-wait. A declined making is
 * turned into a completed result with zero pages, and the final result counts pages and lines.
 * reportProcessCommand lists the command and adds an argument check that refuses an unknown report
 * name before the run.
 */
#include "commands/reportcommand.h"
#include "shared/datetext.h"

#include "datastore/merrowinddata.h"
#include "reports/reportset.h"

#include "shared/clock.h"
#include "shared/platform.h"
#include "shared/usertalk.h"
#include <QFileInfo>

namespace mw {

namespace {

const QString kUsage = QStringLiteral("NAME [REQ | MM/DD/YYYY] --pdf FILE");

// The text that checkArguments returns: the bad name, the usage, and every report name joined with
// commas.
QString unknownReport(const QString& name)
{
    return QStringLiteral("report: unknown report \"%1\"\nusage: merrowind run report %2\nreports: %3")
        .arg(name, kUsage, reportNames().join(QStringLiteral(", ")));
}

} // namespace

OperationResult reportFromCommandLine(TMerrowindData& data, UserTalk& talk, const QStringList& arguments)
{
    QStringList words;
    QString pdf;
    // Only the last --pdf= counts. Every other argument becomes a word, in order.
    for (const QString& a : arguments) {
        if (a.startsWith(QLatin1String("--pdf=")))
            pdf = a.mid(6);
        else
            words << a;
    }
    // Usage refusals here also list the report names. Faults with the path, the date or the
    // writing go through refuse instead.
    const auto usage = [&](const QString& why) {
        return refuseArguments(talk, QStringLiteral("report"), why,
                               kUsage + QStringLiteral("\nreports: ") + reportNames().join(QStringLiteral(", ")));
    };
    const std::optional<ReportKind> kind = reportKindOfName(words.value(0));
    // The message tells "no word given" apart from "a word that names no report".
    if (!kind)
        return usage(words.isEmpty() ? QStringLiteral("give a report")
                                     : QStringLiteral("unknown report \"%1\"").arg(words.value(0)));
    if (pdf.isEmpty())
        return usage(QStringLiteral("give the file to write with --pdf FILE"));
    // The path is checked in absolute form before anything is prepared, so an unwritable target is
    // refused before the slow step.
    if (const QString why = outputPathFault(QFileInfo(pdf).absoluteFilePath()); !why.isEmpty())
        return refuse(talk, QStringLiteral("The report could not be saved as %1: %2").arg(pdf, why));
    ReportRequest request;
    request.kind = *kind;
    // Only these two kinds accept a second word. For example "requisition 123 x" has three words
    // and is refused, as is "rif 5".
    const bool takesArgument = *kind == ReportKind::Requisition || *kind == ReportKind::ScanActivity;
    if (words.size() > (takesArgument ? 2 : 1))
        return usage(
            QStringLiteral("%1 takes %2")
                .arg(words.value(0), takesArgument ? QStringLiteral("one argument") : QStringLiteral("no argument")));
    if (*kind == ReportKind::Requisition) {
        if (words.size() < 2)
            return usage(QStringLiteral("requisition needs the requisition's number"));
        request.requisition = words.at(1);
    }
    if (*kind == ReportKind::ScanActivity) {
        // Scan activity defaults to the data's today. A given word that dateFromText cannot read
        // leaves an invalid date, which is refused.
        request.day = words.size() < 2 ? data.today() : dateFromText(words.at(1));
        if (!request.day.isValid())
            return refuse(talk, QStringLiteral("\"%1\" Is Not A Date (mm/dd/yyyy).").arg(words.at(1)));
    }

    std::unique_ptr<Report> report;
    OperationResult made;
    {
        // The braces end the please-wait before any outcome is told. The true makes it
        // cancellable.
        WaitScope wait(talk, QStringLiteral("Please Wait, Preparing The Report"), true);
        made = makeReport(data, talk, request, Clock::now(), report);
    }
    // A declined making means there was nothing to report. NoApplications gets the "no applicants"
    // text and every other kind the scanned-applications text; either is returned as done with 0
    // pages.
    if (made.isDeclined()) {
        const QString text = *kind == ReportKind::NoApplications
                                 ? QStringLiteral("There are no applicants: no report was made.")
                                 : QStringLiteral("There are no scanned applications: no report was made.");
        talk.inform(text);
        return OperationResult::done(text).count(QStringLiteral("Pages"), 0);
    }
    if (made.isFailed()) {
        talk.error(made.error);
        return made;
    }
    // A result that is neither done, declined nor failed goes back unchanged.
    if (!made.isDone())
        return made;
    OperationResult written;
    {
        WaitScope wait(talk, QStringLiteral("Please Wait, Writing The Report"), true);
        written = report->writePdf(pdf, talk);
    }
    // A write failure is told and returned through refuse, as a bad path is.
    if (written.isFailed())
        return refuse(talk, written.error);
    if (!written.isDone())
        return written;
    // Each count is given with its singular and plural word for counted.
    const QString text = QStringLiteral("Report Saved: %1 (%2, %3)")
                             .arg(pdf, counted(report->pageCount(), QStringLiteral("page"), QStringLiteral("pages")),
                                  counted(report->rowCount(), QStringLiteral("line"), QStringLiteral("lines")));
    talk.inform(text);
    return OperationResult::done(text)
        .count(QStringLiteral("Pages"), report->pageCount())
        .count(QStringLiteral("Lines"), report->rowCount());
}

ProcessCommand reportProcessCommand()
{
    ProcessCommand c;
    c.name = QStringLiteral("report");
    c.menuObject = QStringLiteral("Reports1");
    c.menuPath = QStringLiteral("Reports");
    c.summary = QStringLiteral("Writes a report of the Reports menu as a PDF file: requisition REQ, rif, "
                               "not-rehirable, continuous, veteran, do-not-purge, filled, marked-for-deletion, "
                               "scan-activity [MM/DD/YYYY], no-applications or no-applicants.");
    c.argumentsUsage = kUsage;
    c.minArguments = 1;
    c.maxArguments = 2;
    c.run = &reportFromCommandLine;
    // An empty list passes this check, and so does a known first word. Anything else gets
    // unknownReport's text, before the command runs.
    c.checkArguments = [](const QStringList& arguments) {
        return arguments.isEmpty() || reportKindOfName(arguments.first()) ? QString()
                                                                          : unknownReport(arguments.first());
    };
    return c;
}

} // namespace mw
