/*
 * Builds an export file of one requisition's applications from a template and either saves it at a
 * chosen path or mails it to the department's address. Setup prepares the captions, the mail
 * message and the default path. Export then takes one requisition, or every requisition of a
 * posting group in numberOrder under a progress meter. Each requisition is made in a private
 * temporary directory by makeFile, whose writers report through CauseTalk so that a failure
 * reaches the user once, as the export's own message with its cause. save then moves the file into
 * place with placeFile, while send attaches it to a mail.
 */
#include "delivery/dataexport.h"

#include "datastore/merrowinddata.h"
#include "delivery/deptfiles.h"
#include "mail/mailmessage.h"
#include "mail/mailsend.h"
#include "shared/platform.h"
#include "shared/progress.h"
#include "shared/usertalk.h"
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace mw {

namespace {

// The writers' text for a failed file creation; CauseTalk matches it alone or as a prefix followed
// by a blank line and detail.
const QString kTempFileError = QStringLiteral("Error:  Could Not Create Temporary File");

// Passes everything on to the user but the errors of the file writers, which are
// kept as the cause of the export's own message. A writer tells a failed file
// operation right after it, so errno then still names what the system said.
class CauseTalk final : public ForwardingTalk
{
public:
    using ForwardingTalk::ForwardingTalk;

    // Three cases: the bare text becomes the system's reason when errno is set; text with detail
    // keeps only the detail; any other text is kept whole.
    void error(const QString& text) override
    {
        // Read first, before building any strings can change errno; makeFile clears it before
        // writing, so a stale errno is not named as the reason.
        const int code = errno;
        if (text == kTempFileError && code != 0)
            causes << QString::fromLocal8Bit(std::strerror(code));
        else if (text.startsWith(kTempFileError + QStringLiteral("\n\n")))
            causes << text.mid(kTempFileError.size() + 2);
        else
            causes << text;
    }

    // Messages in the order received; makeFile treats any entry as a failure even when the writer
    // reported success.
    QStringList causes;
};

// A private directory for the file being made, in the temporary directory.
std::unique_ptr<QTemporaryDir> scratchDir(QString& cause)
{
    // Both ways of failing give a cause and a null pointer: TempPath() throwing TempDirError, or a
    // directory that could not be made. The directory and its contents go away with the pointer.
    try {
        auto dir = std::make_unique<QTemporaryDir>(TempPath() + QStringLiteral("export-XXXXXX"));
        if (dir->isValid())
            return dir;
        cause = dir->errorString();
    } catch (const TempDirError& e) {
        cause = e.message();
    }
    return nullptr;
}

// Puts the made file at the chosen path: the path is replaced only by a whole file
// (written beside it under a hidden name, then renamed). Gives the system's reason
// when it cannot.
QString placeFile(const QString& made, const QString& target)
{
    const QFileInfo info(target);
    // Checked here and again just before the rename, so a path that became unusable while the copy
    // was written is not replaced.
    if (const QString why = outputPathFault(info.absoluteFilePath()); !why.isEmpty())
        return why;
    QFile in(made);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QString where = QDir::toNativeSeparators(target) + QStringLiteral(": ");
    // The hidden name sits in the target's own directory, so the rename stays within one file
    // system and the target is never seen half written; the Xs are replaced with a unique suffix.
    QTemporaryFile part(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!part.open())
        return where + part.errorString();
    // Writes go through the raw descriptor so that a failure leaves errno for systemError and
    // fsync applies to the same file.
    const int fd = part.handle();
    const auto systemError = [&where](int code) { return where + QString::fromLocal8Bit(std::strerror(code)); };
    while (true) {
        // Read in 1 MiB pieces; an empty piece means either the end or a read error, told apart by
        // in.error().
        const QByteArray piece = in.read(1 << 20);
        if (piece.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return in.errorString();
            break;
        }
        for (qsizetype done = 0; done < piece.size();) {
            // Loops over partial writes; EINTR is retried, and a write of zero bytes is reported
            // as a full disk (ENOSPC).
            const ssize_t n = ::write(fd, piece.constData() + done, size_t(piece.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return systemError(n < 0 ? errno : ENOSPC);
            done += n;
        }
    }
    // The permissions a new file gets, not the private ones of a temporary file.
    if (!setNewFileMode(fd) || ::fsync(fd) != 0)
        return systemError(errno);
    if (const QString why = outputPathFault(info.absoluteFilePath()); !why.isEmpty())
        return why;
    if (::rename(QFile::encodeName(part.fileName()).constData(),
                 QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        return systemError(errno);
    // The hidden name no longer exists after the rename, so auto-removal is turned off; on every
    // earlier return the part file is still deleted.
    part.setAutoRemove(false);
    return QString();
}

// Requisition numbers in number order: runs of digits compare by their value
// ("R2" before "R10", "50" before "100"), the rest as text.
bool numberOrder(const QString& a, const QString& b)
{
    // Example: "R2" and "R10" match on "R", then the digit runs "2" and "10" differ in length, so
    // "R2" comes first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Leading zeros are skipped but one digit is always kept, so "000" compares as "0".
            while (i < ei - 1 && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < ej - 1 && b.at(j) == QLatin1Char('0'))
                ++j;
            const QStringView ra = QStringView(a).mid(i, ei - i), rb = QStringView(b).mid(j, ej - j);
            // With no leading zeros, a longer run is the larger number; runs of equal length
            // compare correctly as text.
            if (ra.size() != rb.size())
                return ra.size() < rb.size();
            if (ra != rb)
                return ra < rb;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // When one name runs out first, the shorter remainder comes first. Example: "050" and "50" are
    // equal by value, so the final text compare puts "050" first.
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b; // equal by value ("050" and "50"): a fixed order all the same
}

} // namespace

QString ExportFileFilter() { return QStringLiteral("Comma Delimited (*.csv);;All Files (*)"); }

QString ExportProposedFileName() { return QStringLiteral("Applicant.csv"); }

// The interview date range defaults to today through 30 days ahead, and templates are looked for
// in the current directory.
DataExport::DataExport(TMerrowindData& data, UserTalk& talk)
    : StartDate(data.today())
    , EndDate(data.today().addDays(30))
    , TemplateDir(QDir::currentPath())
    , m_data(data)
    , m_talk(talk)
{
}

// Message comes from the first settings row by rid, with CRLF turned into LF so the split leaves
// no stray "\r". With no default folder, SaveFileTo is only the requisition number and extension,
// e.g. "R10.xls" when ExportAsExcel is set.
void DataExport::Setup(const QString& groupCaption, const QString& group, const QString& reqNumber)
{
    ExportAllCaption = QStringLiteral("Export All Continuous Recruitment Jobs For Job Posting ID: ") + groupCaption;
    ExportAllJobsCaption = QStringLiteral("Export All Jobs For Job Posting ID: ") + groupCaption;
    Message.clear();
    QSqlQuery q = m_data.database().exec(QStringLiteral("SELECT DefaultContinueMessage FROM settings ORDER BY rid"));
    if (q.next() && !q.value(0).isNull()) {
        QString text = q.value(0).toString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Message = text.split(QLatin1Char('\n'));
    }
    m_group = group;
    m_reqNumber = reqNumber;
    // The default folder and the file name are joined with a separator.
    const QString dir = m_data.SystemInfo.DefaultDirForFiles.trimmed();
    SaveFileTo = (dir.isEmpty() ? QString() : QDir::toNativeSeparators(normalizedDirectory(dir))) + reqNumber +
                 (m_data.SystemInfo.ExportAsExcel ? QStringLiteral(".xls") : QStringLiteral(".csv"));
}

// The suffix is matched without regard to case. Example: "Out.XLS" is a Workbook, "a.txt" is Text,
// and a name with no or another suffix gives Settings, leaving the choice to
// SystemInfo.ExportAsExcel.
DataExport::FileKind ExportFileKind(const QString& path)
{
    const QString suffix = QFileInfo(path.trimmed()).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return DataExport::FileKind::Workbook;
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return DataExport::FileKind::Text;
    return DataExport::FileKind::Settings;
}

bool DataExport::workbook() const
{
    return Kind == FileKind::Settings ? m_data.SystemInfo.ExportAsExcel : Kind == FileKind::Workbook;
}

// Continuous exports use the Export template and others the ExportList template, in the .xls or
// .txt form that workbook() picks.
QString DataExport::TemplateName() const
{
    const bool excel = workbook();
    if (Continuous)
        return excel ? QStringLiteral("Export.xls") : QStringLiteral("Export.txt");
    return excel ? QStringLiteral("ExportList.xls") : QStringLiteral("ExportList.txt");
}

// A fixed attachment name, so every department receives the same file name whatever the
// requisition.
QString DataExport::MailFileName() const
{
    return workbook() ? QStringLiteral("Applican.xls") : QStringLiteral("Applican.csv");
}

// The extension is replaced only for the Settings kind. Example: "C:\out\R10.csv" with
// ExportAsExcel becomes "C:\out\R10.xls". A dot just after the last separator (".hidden") or
// before it is not an extension, so ".csv" is added instead.
QString DataExport::SavePath() const
{
    if (Kind != FileKind::Settings)
        return SaveFileTo.trimmed();
    const QString ext = m_data.SystemInfo.ExportAsExcel ? QStringLiteral(".xls")
                        : IsHTMLName(TemplateName())    ? QStringLiteral(".htm")
                                                        : QStringLiteral(".csv");
    QString path = SaveFileTo.trimmed();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (dot > slash + 1)
        path.truncate(dot);
    return path + ext;
}

// The user is shown the same text the result carries, with the cause after a blank line.
OperationResult DataExport::fail(const QString& text, const QString& cause)
{
    const QString shown = cause.isEmpty() ? text : text + QStringLiteral("\n\n") + cause;
    m_talk.error(shown);
    return OperationResult::failed(shown);
}

// Writer errors go to CauseTalk instead of the user and come back through cause. The template must
// exist as a file before anything is written.
bool DataExport::makeFile(const QString& outputPath, const QString& reqNumber, QString& cause)
{
    CauseTalk quiet(m_talk);
    TDeptFiles files(m_data, quiet);
    files.TemplateDir = TemplateDir;
    const QString source = files.templatePath(TemplateName());
    if (!QFileInfo(source).isFile()) {
        cause = QStringLiteral("The template %1 is missing.").arg(QDir::toNativeSeparators(source));
        return false;
    }
    errno = 0;
    bool made = false;
    try {
        // The kind chosen here, which may differ from the settings' kind.
        const WaitScope wait(quiet, QStringLiteral("Please Wait, Creating Export File"));
        // workbook() and TemplateName() are consulted again here, so they use the Kind chosen for
        // this export and not only the settings.
        made = workbook() ? files.MakeSheetFile(TemplateName(), outputPath, reqNumber, ApprovedOnly, Continuous,
                                                UseDates, StartDate, EndDate)
                          : files.MakeTextFile(TemplateName(), outputPath, reqNumber, ApprovedOnly, Continuous,
                                               UseDates, StartDate, EndDate);
    } catch (const xls::WorkbookError& e) {
        // More rows than a sheet holds.
        cause = e.message() + QStringLiteral("\nExport fewer applications (approved ones only, or an interview "
                                             "date range), or export as text.");
        return false;
    }
    // Any error a writer reported fails the export, even when it returned true.
    if (!quiet.causes.isEmpty()) {
        cause = quiet.causes.join(QLatin1Char('\n'));
        return false;
    }
    // A text template that matched no application has still written its file.
    if (!made && !QFileInfo(outputPath).isFile()) {
        cause = QStringLiteral("%1 was not written.").arg(QDir::toNativeSeparators(outputPath));
        return false;
    }
    return true;
}

OperationResult DataExport::Export()
{
    // With neither group flag set, only the requisition given to Setup is exported.
    if (!ExportAll && !ExportAllJobs)
        return ExportRequisition(m_reqNumber);
    return ExportPostingGroup();
}

OperationResult DataExport::ExportRequisition(const QString& reqNumber)
{
    OperationScope running;
    try {
        // A restricted user may export only requisitions of permitted groups; a requisition that
        // is not found is refused the same way.
        if (m_data.LoginData.Restricted) {
            QSqlQuery q = m_data.database().exec(
                QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"), {reqNumber});
            if (!q.next() || !m_data.GroupPermitted(q.value(0).toString()))
                return refuseNotPermitted(
                    m_talk,
                    QStringLiteral("Requisition %1 Was Not Found Among Your Job Posting Groups.").arg(reqNumber));
        }
        return SendToDept ? send(reqNumber) : save(reqNumber);
    } catch (const std::exception& e) {
        // Database and writer exceptions become the export's failure message, worded for saving or
        // for sending.
        return fail(SendToDept
                        ? QStringLiteral("Error:  Could Not Create Export File, Export File Not Sent To Department")
                        : QStringLiteral("Error:  Could Not Create Export File"),
                    QString::fromStdString(e.what()));
    }
}

OperationResult DataExport::save(const QString& reqNumber)
{
    static const QString text = QStringLiteral("Error:  Could Not Create Export File");
    // Backslashes are made "/" first, so "C:\out\" is seen as having no file name on every
    // platform.
    QString given = SaveFileTo.trimmed();
    given.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(given).fileName().isEmpty())
        return fail(text, QStringLiteral("No file name was given."));
    // SaveFileTo is updated so the caller sees the path actually written.
    SaveFileTo = SavePath();
    const QString target = SaveFileTo;
    QString cause;
    const std::unique_ptr<QTemporaryDir> scratch = scratchDir(cause);
    if (!scratch)
        return fail(text, cause);
    // The file is made under the target's own name in the scratch directory, then moved into place
    // by placeFile.
    const QString made = scratch->filePath(QFileInfo(target).fileName());
    if (!makeFile(made, reqNumber, cause))
        return fail(text, cause);
    cause = placeFile(made, target);
    if (!cause.isEmpty())
        return fail(text, cause);
    // OpenFile is optional and runs only after the file is in place.
    if (OpenFile)
        OpenFile(target);
    OperationResult r = OperationResult::done();
    r.count(QStringLiteral("Files Saved"), 1);
    return r;
}

OperationResult DataExport::send(const QString& reqNumber)
{
    static const QString text =
        QStringLiteral("Error:  Could Not Create Export File, Export File Not Sent To Department");
    TRequistionData r;
    m_data.LoadRequisition(reqNumber, r);
    // Checked before any file is made, so an unaddressed requisition costs no export work.
    if (r.EMailAddress.trimmed().isEmpty())
        return fail(QStringLiteral("Error:  Export File Not Sent To Department"),
                    QStringLiteral("Requisition %1 has no e-mail address: enter the department's address on the "
                                   "requisition.")
                        .arg(reqNumber));
    QString cause;
    const std::unique_ptr<QTemporaryDir> scratch = scratchDir(cause);
    if (!scratch)
        return fail(text, cause);
    const QString made = scratch->filePath(MailFileName());
    if (!makeFile(made, reqNumber, cause))
        return fail(text, cause);

    // The placeholders are filled with the real talk, not CauseTalk, so problems here reach the
    // user directly.
    QStringList lines = Message;
    TDeptFiles files(m_data, m_talk);
    files.FillReqPlaceholderLines(lines, r);
    // The message carries the file, so it goes out as plain text: the lines stay
    // plain for every department.
    TMailMessage message;
    // The job posting identifier and requisition number are joined with no separator, then the
    // position title follows.
    message.Subject =
        QStringLiteral("Export Data For Req#: ") + r.JobPostingID + r.ReqNumber + QLatin1Char(' ') + r.PositionTitle;
    message.FromAddress = m_data.LoginData.EMailAddress;
    message.FromName = m_data.LoginData.UserName;
    message.ToAddresses = r.EMailAddress;
    message.MaxBytes = r.MaxFiles;
    message.AsHTML = false;
    message.Body = lines;
    message.attach(made);

    bool sent = false;
    QString why;
    // A SendMessage hook replaces MailSend entirely; why then stays empty, so the result carries
    // only the fixed heading.
    if (SendMessage) {
        sent = SendMessage(message);
    } else {
        MailSend mail(mailServerOf(m_data), m_talk, Extra);
        mail.Message = message;
        sent = mail.Send();
        why = mail.ErrorText.trimmed();
    }
    if (!sent) // the sender has told why
        return OperationResult::failed(QStringLiteral("Error: E-Mail Not Sent\n\n") + why);
    OperationResult result = OperationResult::done();
    result.count(QStringLiteral("Files Sent"), 1);
    return result;
}

QStringList DataExport::PostingGroupRequisitions()
{
    // The group is matched case-insensitively, since both sides are upper-cased. ExportAll limits
    // the list to continuous requisitions (Continue = 1), while ExportAllJobs takes every one.
    QString sql = QStringLiteral("SELECT ReqNumber FROM requisitions WHERE %1 = ?")
                      .arg(m_data.upper(QStringLiteral("JobPostingID")));
    if (ExportAll)
        sql += QStringLiteral(" AND Continue = 1");
    QStringList numbers;
    QSqlQuery q = m_data.database().exec(sql, {m_group.trimmed().toUpper()});
    while (q.next())
        numbers << q.value(0).toString();
    std::sort(numbers.begin(), numbers.end(), numberOrder);
    return numbers;
}

OperationResult DataExport::ExportPostingGroup()
{
    OperationScope running;
    // Group exports always mail; SendToDept stays set on this object afterwards.
    SendToDept = true;
    // The group is checked once here; each requisition is checked again in ExportRequisition for
    // restricted users.
    if (!m_data.GroupPermitted(m_group))
        return refuseNotPermitted(m_talk, m_data.GroupRefusal(m_group));
    QStringList numbers;
    try {
        numbers = PostingGroupRequisitions();
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Error:  Could Not Create Export File, Export File Not Sent To Department"),
                    QString::fromStdString(e.what()));
    }
    QStringList failed;
    int sent = 0;
    ProgressMeter meter(m_talk, numbers.size(), 0);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        // A cancel stops before the next requisition; requisitions already sent stay sent.
        if (!meter.step(i))
            break;
        // Each failing requisition has already shown its own message; the summary below adds the
        // list.
        if (ExportRequisition(numbers.at(i)).isFailed())
            failed << numbers.at(i);
        else
            ++sent;
    }
    OperationResult result;
    // A cancel wins over failures. Example: with 5 requisitions where R2 and R7 fail, the message
    // is "Export Files Not Sent For 2 Of 5 Requisitions: R2, R7" and the counts are 3 sent, 2 not
    // sent.
    if (meter.cancelled())
        result = OperationResult::cancelled();
    else if (!failed.isEmpty())
        result = fail(QStringLiteral("Export Files Not Sent For %1 Of %2 Requisitions: %3")
                          .arg(failed.size())
                          .arg(numbers.size())
                          .arg(failed.join(QStringLiteral(", "))),
                      QString());
    result.count(QStringLiteral("Files Sent"), sent);
    result.count(QStringLiteral("Files Not Sent"), failed.size());
    return result;
}

} // namespace mw
