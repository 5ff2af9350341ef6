#include "applicants/requisitionops.h"

#include "applicants/eventscope.h"
#include "datastore/merrowinddata.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"
#include "web/ftppublisher.h"
#include "web/webaddress.h"

#include <QUrl>

namespace mw {

namespace {

const QString kReqNumber = QStringLiteral("ReqNumber");

QString settingsMessageToDept(TMerrowindData& data)
{
    QSqlQuery q = data.database().exec(QStringLiteral("SELECT DefaultMessageToDep FROM settings ORDER BY rid"));
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

QString requisitionNumber(qint64 number) { return QString::number(number).rightJustified(6, QLatin1Char('0')); }

QString insertRequisition(TMerrowindData& data)
{
    const QString number = requisitionNumber(data.TakeNextNumber(TMerrowindData::Counter::Requisition));
    const QDate today = data.today();
    const TSystemInfo& settings = data.SystemInfo;
    const QString message = settingsMessageToDept(data);
    const QString webAddress = settings.HTTPAllowSendAsWeb ? NewWebAddress(data) : QString();
    TTable& t = data.RequestionTable;
    t.append();
    t.setValue(kReqNumber, number);
    t.setValue(QStringLiteral("DateLoaded"), today);
    t.setValue(QStringLiteral("DatePosted"), today);
    for (const char* flag : {"PositionFilled", "SendFirstData", "ExemptPosition", "FinalSent", "PurgeReq",
                             "SelectionCriteria", "PositionUnderU", "Continue"})
        t.setValue(QLatin1String(flag), false);
    t.setValue(QStringLiteral("SendAsHTML"), settings.HTTPAllowHTTP);
    t.setValue(QStringLiteral("SendAsEMail"), !settings.HTTPAllowSendAsWeb);
    if (!webAddress.isEmpty())
        t.setValue(QStringLiteral("WebAddress"), webAddress);
    if (!message.isEmpty())
        t.setValue(QStringLiteral("MessageToDept"), message);
    return number;
}

QString deleteRequisitionQuestion() { return QStringLiteral("Are your Sure You Want To Delete This Job?"); }

QString webRemovalFailedText() { return QStringLiteral("Could Not Connect To FTP Server, Requestions Not Deleted!"); }

RequisitionDeletion deleteRequisition(TMerrowindData& data, UserTalk& talk, FtpPublisher* publisher)
{
    TTable& t = data.RequestionTable;
    if (!t.hasRecord() || t.state() == DataSetState::Insert)
        return RequisitionDeletion::Declined;
    const QString number = t.value(kReqNumber).toString();
    const QString group = t.value(QStringLiteral("JobPostingID")).toString();
    if (!data.GroupPermitted(group)) {
        talk.error(data.GroupRefusal(group));
        return RequisitionDeletion::Kept;
    }
    if (!talk.ask(deleteRequisitionQuestion()))
        return RequisitionDeletion::Declined;
    const QString webAddress = t.value(QStringLiteral("WebAddress")).toString();
    if (!webAddress.trimmed().isEmpty()) {
        const WebDirRemoval removal =
            RemoveWebDirectory(data, talk, webAddress, t.value(QStringLiteral("Department")).toString(), number,
                               t.value(QStringLiteral("PositionTitle")).toString(), publisher);
        if (removal == WebDirRemoval::Failed) {
            talk.error(webRemovalFailedText());
            return RequisitionDeletion::Kept;
        }
    }
    try {
        // Inside the delete's transaction, after the lock: the applications go with the
        // record or not at all.
        EventScope scope(t.beforeDelete, {});
        t.beforeDelete = [&](TTable& table) {
            scope.runSaved(table);
            data.database().exec(QStringLiteral("DELETE FROM applications WHERE ReqNumber = ?"),
                                 {table.value(kReqNumber)});
        };
        t.deleteRecord();
    } catch (const DbError& e) {
        talk.error(QStringLiteral("The requisition %1 was not deleted; nothing was changed.\n\n%2")
                       .arg(printableText(number), e.message()));
        return RequisitionDeletion::Kept;
    }
    return RequisitionDeletion::Deleted;
}

bool sendAsEMailCleared(TMerrowindData& data)
{
    TTable& t = data.RequestionTable;
    if (!data.SystemInfo.HTTPAllowSendAsWeb || !t.hasRecord())
        return false;
    if (t.value(kReqNumber).toString().isEmpty() || !t.value(QStringLiteral("WebAddress")).toString().isEmpty() ||
        t.fieldByName(QStringLiteral("PositionFilled")).asBoolean())
        return false;
    const QString address = NewWebAddress(data);
    if (t.state() == DataSetState::Browse)
        t.edit();
    t.setValue(QStringLiteral("WebAddress"), address);
    return true;
}

QString indicatorWarning(const QString& field)
{
    if (field == QLatin1String("PurgeReq"))
        return QStringLiteral("Warning: Checking this box will cause the requisition to be deleted the next time "
                              "the system administrator runs the delete process");
    if (field == QLatin1String("PositionFilled"))
        return QStringLiteral("Warning: Checking this box will cause the requisition to be removed from the web "
                              "the next time the system administrator runs the removed fill requisitions process");
    return QString();
}

QString browserAddressFault(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QStringLiteral("There is no web address to open.");
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QStringLiteral("Only an http or https address opens in the browser, not \"%1\".")
            .arg(printableText(text));
    return QString();
}

} // namespace mw
