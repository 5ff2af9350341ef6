/*
 * Sends a requisition's applications or forms to its hiring department, either as e-mail
 * attachments or as web uploads with a message that links them, and records what reached the
 * department. Each public operation runs inside guarded(), which turns exceptions into failures
 * and keeps one FTP publisher for the outermost call. The application path loads the requisition
 * and checks its criteria and initial forms. It then asks the user to confirm, builds the message
 * in a DeptWork directory, uploads the documents for web requisitions, sends the message, and
 * stamps sent dates only for applications that reached the department. SetSentDate records each
 * previous date, so ClearSentDate can put it back.
 */
#include "delivery/sendops.h"
#include "shared/datetext.h"

#include "datastore/merrowinddata.h"
#include "delivery/deptfiles.h"
#include "delivery/fileutils.h"
#include "delivery/websend.h"
#include "mail/mailsend.h"
#include "shared/platform.h"
#include "shared/usertalk.h"
#include "web/ftppublisher.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace mw {

namespace {

// Texts shown to the user and names of result counts. The group run reads kApplicationsSent back
// from each requisition's result, so a count must be stored under this same name.
const QString kAborted = QStringLiteral("Operation Aborted");
const QString kApplicationsSent = QStringLiteral("Applications Sent");
const QString kApplicationsNotSent = QStringLiteral("Applications Not Sent");
const QString kDocumentsMissing = QStringLiteral("Documents Missing");
const QString kMessagesSent = QStringLiteral("Messages Sent");
// Statements with a list of values take at most this many at a time.
constexpr qsizetype kListChunk = 500;

// Only the first ten characters are read as an ISO date, so a stored value with a time after the
// day still reads as that day. A null value gives an invalid QDate.
QDate storedDate(const QVariant& v)
{
    return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// The parameter list of an IN clause: n = 3 gives "(?, ?, ?)".
QString placeholders(qsizetype n)
{
    return QLatin1Char('(') + QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The header every department message carries.
void fillHeader(TMailMessage& m, const TMerrowindData& data, const TRequistionData& r, const QString& subject)
{
    // The posting group and the requisition number are joined without a space between them.
    m.Subject = subject + QStringLiteral(" Req#: ") + r.JobPostingID + r.ReqNumber + QLatin1Char(' ') + r.PositionTitle;
    m.FromAddress = data.LoginData.EMailAddress;
    m.FromName = data.LoginData.UserName;
    m.ToAddresses = r.EMailAddress;
    m.MaxBytes = r.MaxFiles;
    m.AsHTML = r.SendAsHTML;
}

QString criteriaMissing(const TRequistionData& r)
{
    // The same text is shown by CheckSelectionCriteria and returned as the failure of
    // sendApplications.
    return QStringLiteral("Selection Criteria Has Not Been Submited For This Requisition.\n") +
           SendOperations::requisitionLines(r);
}

} // namespace

// ---------------------------------------------------------------- the sent dates

SentStamp SetSentDate(TMerrowindData& data, const QStringList& applicants, const QString& reqNumber)
{
    // previous keeps each applicant's date from before the update, so ClearSentDate can restore
    // it.
    SentStamp stamp;
    stamp.reqNumber = reqNumber;
    // Every row gets the same day. ClearSentDate matches rows on that day, which makes the stamp
    // undoable.
    stamp.day = data.today();
    if (applicants.isEmpty())
        return stamp;
    Database& db = data.database();
    // The commit comes only after every chunk has run.
    Transaction transaction(db);
    // Each IN list holds at most kListChunk values. For example, 1,200 applicants run three passes
    // of 500, 500 and 200.
    for (qsizetype at = 0; at < applicants.size(); at += kListChunk) {
        const QStringList part = applicants.mid(at, kListChunk);
        QVariantList binds{reqNumber};
        for (const QString& a : part)
            binds << a;
        const QString list = placeholders(part.size());
        QSqlQuery before = db.exec(
            QStringLiteral("SELECT ApplicantID, SemtDate FROM applications WHERE ReqNumber = ? AND ApplicantID IN %1")
                .arg(list),
            binds);
        // Old dates are read before the update of the same chunk. An applicant without an
        // application for this requisition gets no entry.
        while (before.next())
            stamp.previous.append({before.value(0).toString(), storedDate(before.value(1))});
        // The day is bound first, then the requisition number and the applicant IDs, in the order
        // of the statement's placeholders.
        db.exec(
            QStringLiteral("UPDATE applications SET SemtDate = ? WHERE ReqNumber = ? AND ApplicantID IN %1").arg(list),
            QVariantList{stamp.day} + binds);
    }
    transaction.commit();
    db.yieldToWaiting();
    return stamp;
}

int ClearSentDate(TMerrowindData& data, const SentStamp& stamp)
{
    if (stamp.isEmpty())
        return 0;
    Database& db = data.database();
    Transaction transaction(db);
    int restored = 0;
    // An applicant whose previous date is already the stamp day is skipped, because restoring it
    // would change nothing.
    for (const auto& [applicant, before] : stamp.previous)
        if (before != stamp.day)
            restored += TQuery::run(db,
                                    QStringLiteral("UPDATE applications SET SemtDate = ? WHERE ReqNumber = ? AND "
                                                   "ApplicantID = ? AND SemtDate = ?"),
                                    {before, stamp.reqNumber, applicant, stamp.day});
    transaction.commit();
    return restored;
}

// ---------------------------------------------------------------- the operations

SendOperations::SendOperations(TMerrowindData& data, UserTalk& talk)
    : m_data(data)
    , m_talk(talk)
{
}

SendOperations::~SendOperations() = default;

QString SendOperations::requisitionLines(const TRequistionData& r)
{
    return QStringLiteral("Requisition: ") + r.ReqNumber + QLatin1Char(' ') + r.PositionTitle +
           QStringLiteral("\nDepartment: ") + r.Department;
}

OperationResult SendOperations::fail(const QString& text)
{
    // The error is shown to the user, and the same text becomes the failure.
    m_talk.error(text);
    return OperationResult::failed(text);
}

OperationResult SendOperations::guarded(const std::function<OperationResult()>& work)
{
    OperationScope running;
    // The publisher lives for the outermost operation: one log-in for a group's run,
    // and a Cancel does not reach into the next operation.
    ++m_depth;
    const auto ended = qScopeGuard([this] {
        if (--m_depth == 0)
            m_ftp.reset();
    });
    // Exceptions, such as a FileError from DeptWork or the memo, become failures shown to the
    // user. The scope guard still lowers the depth.
    try {
        return work();
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }
}

FtpPublisher& SendOperations::ftp()
{
    // The publisher is made on first use. ShowFtp, when set, sees each new publisher once.
    if (!m_ftp) {
        m_ftp = std::make_unique<FtpPublisher>(m_data, m_talk);
        if (ShowFtp)
            ShowFtp(*m_ftp);
    }
    return *m_ftp;
}

bool SendOperations::loadRequisition(const QString& reqNumber, TRequistionData& requisition, OperationResult& refusal)
{
    QSqlQuery q =
        m_data.database().exec(QStringLiteral("SELECT COUNT(*) FROM requisitions WHERE ReqNumber = ?"), {reqNumber});
    // An empty number is refused even though the count query has already run.
    if (reqNumber.isEmpty() || !q.next() || q.value(0).toInt() == 0) {
        refusal = fail(QStringLiteral("Requisition %1 Was Not Found.").arg(reqNumber));
        return false;
    }
    m_data.LoadRequisition(reqNumber, requisition);
    return true;
}

OperationResult SendOperations::outcome(const MailSend& mail, const QStringList& problems) const
{
    // A cancel by the mail or by the publisher outranks any failure. A failed send outranks the
    // problems gathered afterwards.
    if (mail.cancelled() || (m_ftp && m_ftp->cancelled()))
        return OperationResult::cancelled();
    if (!mail.Sent)
        return OperationResult::failed(QStringLiteral("Error: E-Mail Not Sent\n\n") + mail.ErrorText);
    if (!problems.isEmpty())
        return OperationResult::failed(problems.join(QLatin1Char('\n')));
    return OperationResult::done();
}

void SendOperations::send(MailSend& mail)
{
    if (ShowMail)
        ShowMail(mail);
    {
        // The wait notice covers only Send. The ShowMail hook above runs before it.
        WaitScope wait(m_talk, QStringLiteral("Sending Mail, Please Wait"), true);
        mail.Send();
    }
    // A message left without a recipient says nothing by itself.
    if (!mail.Sent && mail.recipients().isEmpty() && !mail.cancelled())
        m_talk.error(QStringLiteral("Error: E-Mail Not Sent\n\n") + mail.ErrorText);
}

bool SendOperations::CheckSelectionCriteria(const TRequistionData& requisition)
{
    if (requisition.SelectionCriteria)
        return true;
    m_talk.error(criteriaMissing(requisition));
    return false;
}

OperationResult SendOperations::CheckInitialForms(const TRequistionData& requisition)
{
    // Returns done when the forms were already sent or the user says no. Otherwise it returns the
    // result of sending them. Callers stop only on a cancel, so failed forms still let the
    // applications go.
    if (requisition.SendFirstData ||
        !m_talk.ask(QStringLiteral("Initial Forms Have Not Been Sent To The Department, Do You Wish To Send Them?\n") +
                    requisitionLines(requisition)))
        return OperationResult::done();
    return SendInitialForms(requisition.ReqNumber);
}

OperationResult SendOperations::SendApplication(const QString& reqNumber, const QString& applicantId)
{
    return sendApplications(Selection::One, reqNumber, applicantId);
}

OperationResult SendOperations::SendUnsentApplications(const QString& reqNumber)
{
    return sendApplications(Selection::Unsent, reqNumber, QString());
}

OperationResult SendOperations::SendAllApplications(const QString& reqNumber)
{
    return sendApplications(Selection::All, reqNumber, QString());
}

OperationResult SendOperations::ResendApplications(const QString& reqNumber, const QString& sentDate)
{
    return sendApplications(Selection::Resend, reqNumber, sentDate);
}

OperationResult SendOperations::SendInitialForms(const QString& reqNumber)
{
    return sendForms(Forms::Initial, reqNumber);
}

OperationResult SendOperations::SendFinalForms(const QString& reqNumber) { return sendForms(Forms::Final, reqNumber); }

QList<TApplicantData> SendOperations::selected(Selection selection, const TRequistionData& r, const QString& argument)
{
    const QDate close = dateFromText(r.CloseDate);
    // Without a valid close date, "9999-01-01" lets every disposition date pass the DispDate <= ?
    // test.
    const QVariant closeDay = close.isValid() ? QVariant(close) : QVariant(QStringLiteral("9999-01-01"));
    QString condition;
    QVariantList binds{r.ReqNumber};
    switch (selection) {
    case Selection::One:
        // One application must be approved too. An unapproved applicant selects nothing and ends
        // as "Application Not Approved for Sending".
        condition = QStringLiteral("Apps.ApplicantID = ? AND Apps.Approved = 1");
        binds << argument;
        break;
    case Selection::Unsent:
        condition = QStringLiteral(
            "Apps.Approved = 1 AND Apps.SemtDate IS NULL AND (Apps.DispDate <= ? OR Apps.DispDate IS NULL)");
        binds << closeDay;
        break;
    case Selection::All:
        condition = QStringLiteral("Apps.Approved = 1 AND (Apps.DispDate <= ? OR Apps.DispDate IS NULL)");
        binds << closeDay;
        break;
    case Selection::Resend:
        // A resend selects by sent date alone, whatever the approval.
        condition = QStringLiteral("Apps.SemtDate = ?");
        binds << dateFromText(argument);
        break;
    }
    QList<TApplicantData> applicants;
    TQuery q(m_data.database());
    // The LEFT JOIN keeps an application whose applicant row is absent. SelectedID comes from
    // applications, so the ID is read even then. rid keeps the order in which applications were
    // entered.
    q.add(QStringLiteral("SELECT Apps.ApplicantID AS SelectedID, App.* FROM applications Apps "
                         "LEFT JOIN applicants App ON App.ApplicantID = Apps.ApplicantID "
                         "WHERE Apps.ReqNumber = ? AND %1 ORDER BY Apps.rid")
              .arg(condition));
    q.bind(binds);
    for (q.open(); !q.eof(); q.next()) {
        TApplicantData applicant;
        applicant.ApplicantID = q.asString(QStringLiteral("SelectedID"));
        TMerrowindData::readApplicant(q, applicant);
        applicants << applicant;
    }
    q.close();
    return applicants;
}

OperationResult SendOperations::sendApplications(Selection selection, const QString& reqNumber, const QString& argument)
{
    return guarded([&]() -> OperationResult {
        const bool one = selection == Selection::One;
        const bool resend = selection == Selection::Resend;
        // A resend date that cannot be read stops the operation before the requisition is loaded.
        if (resend && !dateFromText(argument).isValid())
            return fail(QStringLiteral("\"%1\" Is Not A Date (mm/dd/yyyy).").arg(argument));
        TRequistionData r;
        OperationResult refusal;
        if (!loadRequisition(reqNumber, r, refusal))
            return refusal;
        const QString lines = requisitionLines(r);
        // CheckSelectionCriteria has already shown the error.
        if (!CheckSelectionCriteria(r))
            return OperationResult::failed(criteriaMissing(r));
        // Only a cancelled forms send stops here; a declined or failed one lets the applications
        // go on.
        if (const OperationResult forms = CheckInitialForms(r); forms.isCancelled())
            return forms;

        QString question;
        switch (selection) {
        case Selection::One:
            question = QStringLiteral("Are You Sure You Want To Send This Application?");
            break;
        case Selection::Unsent:
            question = QStringLiteral("Are You Sure You Want To Send All Unsent Applications?\n") + lines;
            break;
        case Selection::All:
            question = QStringLiteral("Are You Sure You Want To Send All Applications?\n") + lines;
            break;
        case Selection::Resend:
            question = QStringLiteral("Are You Sure You Want To ReSend All Applications?\n") + lines;
            break;
        }
        if (!m_talk.ask(question)) {
            m_talk.error(kAborted);
            return OperationResult::declined();
        }

        // Throws FileError when its directory cannot be made; guarded reports that as a failure.
        DeptWork work(m_data, m_talk);
        MailSend mail(mailServerOf(m_data), m_talk, Extra);
        fillHeader(mail.Message, m_data, r, m_data.SystemInfo.SubjectSend);
        // Set before StartDeptBody, because body lines go to this message.
        work.files.Message = &mail.Message;
        work.files.StartDeptBody(r);

        // The applications with their documents; the others' applicants are named.
        QStringList sentList;
        QStringList uploads;
        QStringList missing;
        QHash<QString, QString> applicantOfDocument;
        for (const TApplicantData& applicant : selected(selection, r, argument.trimmed())) {
            const QString& id = applicant.ApplicantID;
            // An applicant without a scanned document is named in the warning, by ID when the name
            // is blank.
            if (!m_data.ScannedFileExists(id)) {
                missing << (applicant.Name.isEmpty() ? id : applicant.Name);
                continue;
            }
            sentList << id;
            mail.Message.addLine(work.files.ApplicationLine(applicant, r));
            const QString document = m_data.ScannedFileName(id);
            // Maps the document back to its applicant, so delivered attachments can later be
            // turned into IDs.
            applicantOfDocument.insert(document, id);
            if (r.SendAsEMail)
                mail.Message.attach(document);
            else
                uploads << document;
        }
        bool goOn = true;
        if (!missing.isEmpty()) {
            const QString warning =
                QStringLiteral("Warning\n\nCould Not Find Applications For The  Following Applicants\n") +
                missing.join(QLatin1Char('\n'));
            // A single application with a missing document fails outright. A batch asks whether to
            // send the rest.
            if (one)
                return fail(warning);
            goOn = m_talk.ask(warning + QStringLiteral("\n\nDo You Still Want To Send ?"));
        }
        // Checked before the answer to the warning, so an empty list fails whatever the user
        // chose.
        if (sentList.isEmpty())
            return fail(one ? QStringLiteral("Application Not Approved for Sending")
                            : QStringLiteral("No Applications Are Available For Sending\n") + lines);
        if (!goOn) {
            m_talk.error(kAborted);
            return OperationResult::declined();
        }
        // Nothing would tell the department; printing is not offered here.
        if (r.EMailAddress.trimmed().isEmpty()) {
            // Both answers end the operation: yes gives the failure "Applications Not Sent", and
            // no gives a decline.
            if (m_talk.ask(QStringLiteral("No E-Mail Address Has Been Defined For This Requisition, Send Information "
                                          "To Printer?\n") +
                           lines))
                return fail(QStringLiteral("Warning, Applications Not Sent"));
            m_talk.error(kAborted);
            return OperationResult::declined();
        }
        // The body is finished only once the checks have passed and sending will go ahead.
        work.files.EndDeptBody(r);

        // The web: the index page must be possible before anything goes, then the
        // documents go up whole, and only then the message that links them.
        if (!r.SendAsEMail) {
            const QString notUploaded = QStringLiteral("An Error Occured During The Upload Of File To The Web, Not All "
                                                       "The Files Where Uploaded.\nAn E-Mail Was Not Sent to The "
                                                       "Department\n") +
                                        lines + QLatin1Char('\n');
            // (A requisition without a web address is told so by the upload.)
            const QString problem = r.WebAddress.trimmed().isEmpty() ? QString() : deptIndexProblem(m_data, m_talk);
            if (!problem.isEmpty()) {
                m_talk.warn(notUploaded + problem);
                return OperationResult::failed(notUploaded + problem);
            }
            // After a failed or cancelled upload no mail goes, and every application with a
            // document counts as not sent.
            if (!UploadApplications(m_data, m_talk, ftp(), r, uploads, UploadFor::Send)) {
                OperationResult stopped = ftp().cancelled()
                                              ? OperationResult::cancelled()
                                              : OperationResult::failed(notUploaded + ftp().failureText());
                return stopped.count(kApplicationsSent, 0).count(kApplicationsNotSent, sentList.size());
            }
        }

        send(mail);

        // What reached the department: the documents of the messages the server took
        // for someone, or on the web every link of the message.
        QSet<QString> reached;
        // By e-mail, an application reached the department only when its own document was among
        // the delivered attachments. When only some of the mail got through, only those
        // applications count.
        if (r.SendAsEMail) {
            for (const QString& document : mail.deliveredAttachments())
                if (const QString id = applicantOfDocument.value(document); !id.isEmpty())
                    reached.insert(id);
        } else if (mail.messagesSent() > 0) {
            reached = QSet<QString>(sentList.cbegin(), sentList.cend());
        }
        // Keeps the order of sentList, so the report lists the applications as they were selected.
        QStringList delivered;
        for (const QString& id : std::as_const(sentList))
            if (reached.contains(id))
                delivered << id;

        QStringList problems;
        // After a send that failed partway, the user learns which applications got through.
        if (!mail.Sent && !delivered.isEmpty())
            m_talk.inform(QStringLiteral("%1 of %2 Application(s) Reached The Department Before The Failure%3: %4")
                              .arg(delivered.size())
                              .arg(sentList.size())
                              .arg(resend ? QString() : QStringLiteral(" And Are Recorded As Sent"),
                                   delivered.join(QStringLiteral(", "))));
        bool stamped = false;
        // A resend never changes dates. A failure to record the dates is reported, but what was
        // sent stays sent.
        if (!resend && !delivered.isEmpty()) {
            try {
                SetSentDate(m_data, delivered, r.ReqNumber);
                stamped = true;
            } catch (const std::exception& e) {
                const QString text = QStringLiteral("The Applications Were Sent, But Their Sent Dates Could Not Be "
                                                    "Recorded: %1\nApplicants: %2\n")
                                         .arg(QString::fromStdString(e.what()), delivered.join(QStringLiteral(", "))) +
                                     lines;
                m_talk.error(text);
                problems << text;
            }
        }
        // The department's page links what the database now says was sent; a resend
        // changes no date but puts the page up again all the same.
        const bool refreshIndex = stamped || (resend && !delivered.isEmpty());
        // A cancelled upload is not added as a problem; outcome() then returns cancelled.
        if (!r.SendAsEMail && refreshIndex && !UploadDeptIndex(m_data, m_talk, ftp(), r) && !ftp().cancelled()) {
            const QString text =
                QStringLiteral("The Applications Were Sent, But The Department's Index Page Could Not "
                               "Be Uploaded; Reload The Requisition's Web Applications To Repair It.\n") +
                lines + QLatin1Char('\n') + ftp().failureText();
            m_talk.error(text);
            problems << text;
        }

        // For example, 6 applications are selected, 1 lacks its document and 3 of the other 5 are
        // delivered: Sent 3, Not Sent 2, Missing 1.
        OperationResult result = outcome(mail, problems);
        result.count(kApplicationsSent, delivered.size());
        result.count(kApplicationsNotSent, sentList.size() - delivered.size());
        result.count(kDocumentsMissing, missing.size());
        result.count(kMessagesSent, mail.messagesSent());
        return result;
    });
}

OperationResult SendOperations::sendForms(Forms forms, const QString& reqNumber)
{
    return guarded([&]() -> OperationResult {
        TRequistionData r;
        OperationResult refusal;
        if (!loadRequisition(reqNumber, r, refusal))
            return refusal;
        const bool initial = forms == Forms::Initial;
        const TSystemInfo& settings = m_data.SystemInfo;

        DeptWork work(m_data, m_talk);
        MailSend mail(mailServerOf(m_data), m_talk, Extra);
        fillHeader(mail.Message, m_data, r, initial ? settings.SubjectFirst : settings.SubjectLast);
        // The requisition's own message to the department, with its placeholders filled and a
        // blank line after it.
        QStringList body = r.MessageToDept;
        work.files.FillReqPlaceholderLines(body, r);
        mail.Message.addLines(body);
        mail.Message.addLine(QStringLiteral(" "));
        work.files.Message = &mail.Message;
        if (initial) {
            // Shared first files, then the memo, then the exempt or non-exempt set. A memo
            // template that cannot be read throws before anything is sent.
            work.files.AttachDirectory(settings.FilesSendFirst);
            work.files.AttachMemo(r);
            work.files.AttachDirectory(r.ExemptPosition ? settings.ExemptFiles : settings.NonExemptFiles);
        } else {
            work.files.AttachDirectory(settings.FilesSendLast);
            if (settings.MakeAppFlow)
                work.files.MakeFlowFiles(r);
        }

        send(mail);
        // Every form reached the department, in messages the server took for someone.
        const bool reached =
            mail.messagesSent() > 0 && mail.deliveredAttachments().size() == mail.Message.Attachments.size();
        QStringList problems;
        if (reached) {
            if (!mail.Sent)
                m_talk.inform(QStringLiteral("The Forms Reached The Department Before The Failure And Are Recorded "
                                             "As Sent.\n") +
                              requisitionLines(r));
            TQuery::run(m_data.database(),
                        initial ? QStringLiteral("UPDATE requisitions SET SendFirstData = 1 WHERE ReqNumber = ?")
                                : QStringLiteral("UPDATE requisitions SET FinalSent = 1 WHERE ReqNumber = ?"),
                        {r.ReqNumber});
        }
        // The web page is rewritten after every initial forms message.
        if (initial && !mail.cancelled() && !r.SendAsEMail && !r.WebAddress.trimmed().isEmpty() &&
            !UploadDeptIndex(m_data, m_talk, ftp(), r) && !ftp().cancelled()) {
            const QString text = QStringLiteral("The Department's Index Page Could Not Be Uploaded.\n") +
                                 requisitionLines(r) + QLatin1Char('\n') + ftp().failureText();
            m_talk.error(text);
            problems << text;
        }

        OperationResult result = outcome(mail, problems);
        result.count(QStringLiteral("Forms Sent"), reached ? mail.Message.Attachments.size() : 0);
        result.count(kMessagesSent, mail.messagesSent());
        return result;
    });
}

OperationResult SendOperations::SendNewApplicationsForGroup(const QString& group)
{
    return guarded([&]() -> OperationResult {
        // The group is a prefix, in capitals; "!" escapes the pattern's own characters.
        QString pattern = group.trimmed().toUpper();
        pattern.replace(QLatin1Char('!'), QStringLiteral("!!"))
            .replace(QLatin1Char('%'), QStringLiteral("!%"))
            .replace(QLatin1Char('_'), QStringLiteral("!_"));
        QString sql =
            QStringLiteral("SELECT DISTINCT Req.ReqNumber FROM requisitions Req, applications Apps, applicants App "
                           "WHERE Req.ReqNumber = Apps.ReqNumber AND Apps.ApplicantID = App.ApplicantID AND "
                           "App.Scanned = 1 AND Apps.Approved = 1 AND Apps.SemtDate IS NULL AND "
                           "%1 LIKE ? ESCAPE '!' AND (Req.PositionFilled IS NULL OR Req.PositionFilled = 0)")
                .arg(m_data.upper(QStringLiteral("Req.JobPostingID")));
        QVariantList binds{pattern + QLatin1Char('%')};
        // A restricted user reaches only the requisitions of the groups they are permitted.
        if (m_data.LoginData.Restricted) {
            const SqlList groups = m_data.PermittedGroupsSQL();
            sql += QStringLiteral(" AND Req.JobPostingID IN ") + groups.sql;
            binds << groups.binds;
        }
        QStringList numbers;
        {
            // The query is closed before any sending begins.
            QSqlQuery q = m_data.database().exec(sql + QStringLiteral(" ORDER BY Req.ReqNumber"), binds);
            while (q.next())
                numbers << q.value(0).toString();
        }
        if (numbers.isEmpty()) {
            m_talk.inform(QStringLiteral("No New Applications To Send"));
            return OperationResult::done().count(QStringLiteral("Requisitions Sent"), 0).count(kApplicationsSent, 0);
        }
        int sent = 0;
        int declined = 0;
        qint64 applications = 0;
        bool cancelled = false;
        QStringList failed;
        for (const QString& number : std::as_const(numbers)) {
            // A cancel between requisitions stops the ones that remain.
            if (m_talk.cancelled()) {
                cancelled = true;
                break;
            }
            // Each requisition goes through the full send path with its own questions. The nested
            // guarded call reuses the outer publisher.
            const OperationResult one = SendUnsentApplications(number);
            // Counts below zero are not added.
            applications += std::max<qint64>(0, one.countOf(kApplicationsSent));
            if (one.isCancelled()) {
                cancelled = true;
                break;
            }
            if (one.isDone())
                ++sent;
            else if (one.isDeclined())
                ++declined;
            else
                failed << number;
        }
        // A cancel comes first, then any failed requisitions, then a decline only when none was
        // sent. For example, 2 sent and 1 declined give done, with Requisitions Sent 2 and Not
        // Sent 1.
        OperationResult result;
        if (cancelled)
            result = OperationResult::cancelled();
        else if (!failed.isEmpty())
            result = OperationResult::failed(QStringLiteral("The Applications Of %1 Requisition(s) Were Not Sent: %2")
                                                 .arg(failed.size())
                                                 .arg(failed.join(QStringLiteral(", "))));
        else if (sent == 0 && declined > 0)
            result = OperationResult::declined();
        else
            result = OperationResult::done();
        result.count(QStringLiteral("Requisitions Sent"), sent);
        result.count(QStringLiteral("Requisitions Not Sent"), qint64(numbers.size()) - sent);
        result.count(kApplicationsSent, applications);
        return result;
    });
}

} // namespace mw
