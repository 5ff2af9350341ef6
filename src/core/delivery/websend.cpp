/*
 * Puts a web requisition's scanned application documents and its department index page on the
 * server through an FtpPublisher, and reloads every eligible requisition, or one posting group's,
 * from the database. A reload runs reload, then ReloadWebSite, which selects requisition numbers,
 * then ReloadWebApplications, which loads one requisition and collects the scanned files of its
 * approved and sent applications, then UploadApplications, which uploads them and after them the
 * index page built by uploadIndex. Each step adds its failure text to one list, which is told once
 * as a warning. A cancel on the publisher stops the loop and silences that warning. The
 * ReloadReport filled along the way becomes the OperationResult's text and counts in reloadResult.
 */
#include "delivery/websend.h"
#include "shared/datetext.h"

#include "datastore/choices.h"
#include "datastore/merrowinddata.h"
#include "datastore/records.h"
#include "delivery/deptfiles.h"
#include "shared/usertalk.h"
#include "web/ftppublisher.h"
#include "web/webaddress.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <exception>
#include <optional>

namespace mw {

namespace {

// The two lines that close every warning and error told about a requisition, so the user sees
// which one it was: number and title, then department.
QString requisitionLines(const TRequistionData& r)
{
    return QStringLiteral("Requisition: ") + r.ReqNumber + QLatin1Char(' ') + r.PositionTitle +
           QStringLiteral("\nDepartment: ") + r.Department;
}

// The upload root from the settings followed directly by the directory WebDirName takes from the
// web address; no separator is put between them.
QString remoteDir(const TMerrowindData& data, const TRequistionData& r)
{
    return data.SystemInfo.FTPUploadDir + WebDirName(r.WebAddress);
}

} // namespace

namespace {

// Writes and uploads the index page; what went wrong, or nothing.
QString uploadIndex(TMerrowindData& data, UserTalk& talk, FtpPublisher& ftp, const TRequistionData& requisition)
{
    // Settings and template are checked before DeptWork is made, so a page that cannot be made
    // never gets a working directory.
    if (const QString problem = deptIndexProblem(data, talk); !problem.isEmpty())
        return problem;
    // In a directory of this upload's own: another running copy making its index
    // page meanwhile never puts its page under this requisition's address.
    std::optional<DeptWork> work;
    // DeptWork is built inside the try so a failure to set it up comes back as this function's
    // text; the optional lets the object outlive the try block.
    try {
        work.emplace(data, talk);
    } catch (const std::exception& e) {
        return QStringLiteral("The index page was not made: ") + QString::fromStdString(e.what());
    }
    const QString page = work->files.TempDir + QStringLiteral("deptindex.htm");
    // MakeDeptIndex gives no result, so whether the page was written is learned by looking for the
    // file afterwards.
    work->files.MakeDeptIndex(requisition);
    if (!QFileInfo(page).isFile())
        return QStringLiteral("The index page was not made: it could not be written in %1.").arg(work->files.TempDir);
    // The publisher is given the requisition and reloads its settings before this upload, which
    // may follow the documents' upload on the same publisher.
    ftp.SetRequisition(requisition.Department, requisition.ReqNumber, requisition.PositionTitle);
    ftp.LoadSettings();
    const QString dir = remoteDir(data, requisition);
    // The local deptindex.htm goes up under the index name from the settings.
    ftp.UploadFile(page, data.SystemInfo.HTTPIndexName, ftp.UploadAsBinary, dir);
    if (!ftp.fileUploaded())
        return QStringLiteral("The index page was not uploaded. ") + ftp.failureText();
    return QString();
}

} // namespace

// A blank index name, or one holding a '/', does not name a single file in the requisition's
// directory, so it is refused before anything is written.
QString deptIndexProblem(TMerrowindData& data, UserTalk& talk)
{
    if (data.SystemInfo.HTTPIndexName.trimmed().isEmpty() || data.SystemInfo.HTTPIndexName.contains(QLatin1Char('/')))
        return QStringLiteral("The index page was not made: the settings give it no plain file name (Index Name).");
    // TDeptFiles is made here only to find where the template should lie.
    const TDeptFiles files(data, talk);
    if (!QFileInfo(files.templatePath(QStringLiteral("deptindex.htm"))).isFile())
        return QStringLiteral("The index page was not made: no template \"deptindex.htm\" in %1.")
            .arg(files.TemplateDir);
    return QString();
}

bool UploadApplications(TMerrowindData& data, UserTalk& talk, FtpPublisher& ftp, const TRequistionData& requisition,
                        const QStringList& documents, UploadFor purpose)
{
    // A requisition sent by e-mail has nothing on the web, so it counts as uploaded and the caller
    // goes on.
    if (requisition.SendAsEMail)
        return true;
    // What did not happen because of the failure: the message to the department
    // (a send), or the requisition's pages on the web (a reload).
    const QString consequence = purpose == UploadFor::Send
                                    ? QStringLiteral("An E-Mail Was Not Sent to The Department\n")
                                    : QStringLiteral("The Web Pages Of This Requisition Were Not Reloaded\n");
    if (requisition.WebAddress.trimmed().isEmpty()) {
        talk.warn(QStringLiteral("An Error Occured During The Upload Of File To The Web, No Web Address Was Found "
                                 "For This Requisition.\n") +
                  consequence + requisitionLines(requisition));
        return false;
    }
    // An address naming no plain directory is told as an error, not a warning.
    if (const QString problem = webDirProblem(requisition.WebAddress); !problem.isEmpty()) {
        talk.error(problem + QLatin1Char('\n') + requisitionLines(requisition));
        return false;
    }
    // Each failed step adds its text here; a failed document upload does not stop the index page.
    QStringList why;
    ftp.SetRequisition(requisition.Department, requisition.ReqNumber, requisition.PositionTitle);
    // With no documents the publisher is not called, so a send with none succeeds unless something
    // else failed.
    if (!documents.isEmpty()) {
        ftp.UploadFiles(documents, remoteDir(data, requisition));
        if (!ftp.AllUploaded) {
            why << ftp.failureText();
            if (!ftp.missingFiles().isEmpty())
                why << QStringLiteral("Not on the server whole: ") + ftp.missingFiles().join(QStringLiteral(", "));
        }
    }
    // The index page goes up after a failed upload too.
    if (purpose == UploadFor::Reload && !ftp.cancelled()) {
        if (const QString problem = uploadIndex(data, talk, ftp, requisition); !problem.isEmpty())
            why << problem;
    }
    // Empty texts are dropped first, so only steps that gave a text count against ok.
    why.removeAll(QString());
    // A cancel makes the result false whatever went up, but no warning is shown for it.
    const bool ok = why.isEmpty() && !ftp.cancelled();
    if (!ok && !ftp.cancelled())
        talk.warn(QStringLiteral("An Error Occured During The Upload Of File To The Web, Not All The Files Where "
                                 "Uploaded.\n") +
                  consequence + requisitionLines(requisition) + QLatin1Char('\n') + why.join(QLatin1Char('\n')));
    return ok;
}

bool UploadDeptIndex(TMerrowindData& data, UserTalk& talk, FtpPublisher& ftp, const TRequistionData& requisition)
{
    // The same refusals as UploadApplications, but silent: false is returned and nothing is told.
    if (requisition.SendAsEMail || requisition.WebAddress.trimmed().isEmpty() ||
        !webDirProblem(requisition.WebAddress).isEmpty() || ftp.cancelled())
        return false;
    return uploadIndex(data, talk, ftp, requisition).isEmpty();
}

void ReloadWebApplications(TMerrowindData& data, UserTalk& talk, FtpPublisher& ftp, const QString& reqNumber,
                           ReloadReport& report)
{
    TRequistionData r;
    data.LoadRequisition(reqNumber, r);
    // An e-mail requisition returns before it is counted, so report.requisitions counts web
    // requisitions only; ReloadWebSite relies on this to notice a run with none.
    if (r.SendAsEMail)
        return;
    const QDate close = dateFromText(r.CloseDate);
    QStringList documents;
    {
        // Approved, sent (SemtDate set) applications whose DispDate is unset or on or before the
        // close date; without a valid close date a far-future bound lets every DispDate through.
        QSqlQuery q = data.database().exec(
            QStringLiteral("SELECT ApplicantID FROM applications WHERE ReqNumber = ? "
                           "AND Approved = 1 AND (DispDate <= ? OR DispDate IS NULL) "
                           "AND SemtDate IS NOT NULL ORDER BY rid"),
            {reqNumber, close.isValid() ? close.toString(Qt::ISODate) : QStringLiteral("9999-01-01")});
        while (q.next()) {
            const QString id = q.value(0).toString();
            // An applicant whose scanned file is not on disk is left out without a word.
            if (data.ScannedFileExists(id))
                documents << data.ScannedFileName(id);
        }
    }
    // Counted before the upload, so a failed requisition is in both numbers and the reloaded count
    // is requisitions minus failed.
    ++report.requisitions;
    report.documents += int(documents.size());
    if (!UploadApplications(data, talk, ftp, r, documents, UploadFor::Reload) || ftp.cancelled())
        report.failed << reqNumber;
}

bool ReloadWebSite(TMerrowindData& data, UserTalk& talk, FtpPublisher& ftp, ReloadReport& report, const QString& group)
{
    QStringList numbers;
    {
        // Eligible: not filled (NULL or 0), non-empty e-mail and web address, SendFirstData set; a
        // group adds a bound JobPostingID condition.
        QString sql = QStringLiteral("SELECT ReqNumber FROM requisitions WHERE (PositionFilled IS NULL OR "
                                     "PositionFilled = 0) AND COALESCE(EMailAddress, '') <> '' AND "
                                     "COALESCE(WebAddress, '') <> '' AND SendFirstData = 1");
        QVariantList binds;
        if (!group.isEmpty()) {
            sql += QStringLiteral(" AND JobPostingID = ?");
            binds << group;
        }
        QSqlQuery q = data.database().exec(sql + QStringLiteral(" ORDER BY ReqNumber"), binds);
        while (q.next())
            numbers << q.value(0).toString();
    }
    if (numbers.isEmpty()) {
        talk.inform(QStringLiteral("No Requistion Avaliable To Send To The Web Send"));
        return false;
    }
    // The cancel is checked before each requisition; a failed one does not stop the rest.
    for (const QString& n : std::as_const(numbers)) {
        if (ftp.cancelled())
            break;
        ReloadWebApplications(data, talk, ftp, n, report);
    }
    if (report.requisitions == 0 && !ftp.cancelled()) {
        // Every one of them goes by e-mail (web delivery is switched off).
        talk.inform(QStringLiteral("No Requistion Avaliable To Send To The Web Send"));
        return false;
    }
    return true;
}

namespace {

// The text is chosen in this order: cancel, then all failed, then some failed; with none failed it
// is "Web Site Reloaded" only when showDone. Example: 5 counted, 2 failed, no cancel give "Web
// Site Reloaded, but 2 of 5 requisition(s) failed: ..." and a failed result. Only counted
// requisitions can fail, so all failed means equal sizes.
OperationResult reloadResult(const ReloadReport& report, bool cancelled, bool showDone)
{
    QString text = showDone ? QStringLiteral("Web Site Reloaded") : QString();
    if (cancelled)
        text = QStringLiteral("Web Site Reload Cancelled: %1 of %2 requisition(s) reloaded.")
                   .arg(report.requisitions - report.failed.size())
                   .arg(report.requisitions);
    else if (!report.failed.isEmpty() && report.failed.size() >= report.requisitions)
        text = QStringLiteral("The Web Site Was Not Reloaded: all %1 requisition(s) failed: %2")
                   .arg(report.requisitions)
                   .arg(report.failed.join(QStringLiteral(", ")));
    else if (!report.failed.isEmpty())
        text = QStringLiteral("Web Site Reloaded, but %1 of %2 requisition(s) failed: %3")
                   .arg(report.failed.size())
                   .arg(report.requisitions)
                   .arg(report.failed.join(QStringLiteral(", ")));
    OperationResult r = cancelled                 ? OperationResult::cancelled(text)
                        : report.failed.isEmpty() ? OperationResult::done(text)
                                                  : OperationResult::failed(text);
    const qint64 reloaded = report.requisitions - report.failed.size();
    // A reload that went through says what it sent under "Web Site Reloaded", in the
    // box and on the command line alike.
    if (r.isDone() && !text.isEmpty()) {
        r.countLine(QStringLiteral("Requisitions Reloaded"), reloaded);
        r.countLine(QStringLiteral("Documents"), report.documents);
        r.count(QStringLiteral("Requisitions Failed"), 0);
    } else {
        r.count(QStringLiteral("Requisitions Reloaded"), reloaded);
        r.count(QStringLiteral("Requisitions Failed"), report.failed.size());
        r.count(QStringLiteral("Documents"), report.documents);
    }
    return r;
}

OperationResult reload(TMerrowindData& data, UserTalk& talk, const QString& question, const QString& group,
                       FtpPublisher* given, bool showDone)
{
    // An empty question skips asking. ReloadWebSite's false means nothing was eligible and the
    // user was told already, so the result is a plain done with no text.
    return runOperation(talk, {question, QStringLiteral("Please Wait, Reloading Web Site"), true, [&](UserTalk& t) {
                                   const PublisherInUse ftp(given, data, t);
                                   ReloadReport report;
                                   if (!ReloadWebSite(data, t, *ftp, report, group))
                                       return OperationResult::done();
                                   return reloadResult(report, ftp->cancelled(), showDone);
                               }});
}

} // namespace

QString reloadWebSiteQuestion() { return QStringLiteral("Are You Sure You Want To Reload The Web Site?"); }

OperationResult reloadWebSiteCommand(TMerrowindData& data, UserTalk& talk, FtpPublisher* ftp, bool asked)
{
    // When asked, the window has put the question already, so an empty one is passed and it is not
    // asked twice.
    return reload(data, talk, asked ? QString() : reloadWebSiteQuestion(), QString(), ftp, true);
}

OperationResult reloadWebSiteForGroupCommand(TMerrowindData& data, UserTalk& talk, const QString& group,
                                             FtpPublisher* ftp)
{
    // A blank group is refused before anything runs, as declined.
    if (const QString error = reloadGroupChoiceError(group); !error.isEmpty()) {
        talk.error(error);
        return OperationResult::declined();
    }
    // A group written on the command line may name none; the window offers only real ones.
    if (std::optional<OperationResult> refused = refusedGroup(data, talk, group))
        return *refused;
    // No question, and showDone false, so a fully successful group reload carries no text of its
    // own.
    return reload(data, talk, QString(), group, ftp, false);
}

QString reloadGroupChoiceError(const QString& group)
{
    return group.trimmed().isEmpty()
               ? QStringLiteral("Error, Cannot Load A Reload The With With A Null Posting ID Number!")
               : QString();
}

} // namespace mw
