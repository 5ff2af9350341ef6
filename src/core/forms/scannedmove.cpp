/*
 * Renames or deletes an applicant's scanned document file. moveScannedDocument runs
 * moveTargetFault first, then finds the current document, asks once, asks again if the new
 * identifier already has a document, and keeps the target inside the current document's directory
 * before renaming; each refusal goes through refuse, which reports it on talk. applicantShown
 * looks the identifier up in the applicants table for the window.
 */
#include "forms/scannedmove.h"

#include "datastore/merrowinddata.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace mw {

QString moveTargetFault(const QString& currentId, const QString& newId)
{
    // The typed identifier as every message quotes it, passed through printableText.
    const QString shown = QLatin1Char('"') + printableText(newId) + QLatin1Char('"');
    if (newId.trimmed().isEmpty())
        return QStringLiteral("You Entered An Invalid Application ID: the new applicant ID is empty.");
    // As a changed identifier and an imported one: a document named with a blank at
    // either end is one that nothing would find.
    if (newId != newId.trimmed())
        return QStringLiteral("You Entered An Invalid Application ID: %1 begins or ends with a blank.").arg(shown);
    if (const QString fault = identifierFault(newId); !fault.isEmpty())
        return QStringLiteral("You Entered An Invalid Application ID: %1 %2.").arg(shown, fault);
    // Twelve characters or more are refused, since the limit ApplicantIdLength is 11.
    if (newId.size() > ApplicantIdLength)
        return QStringLiteral("You Entered An Invalid Application ID: %1 is longer than %2 characters.")
            .arg(shown)
            .arg(ApplicantIdLength);
    // Exactly eight characters with a dot anywhere, such as four letters, a dot and three more,
    // are refused.
    if (newId.size() == 8 && newId.contains(QLatin1Char('.')))
        return QStringLiteral("You Entered An Invalid Application ID: %1 has the form of a file name.").arg(shown);
    // Compared without letter case, so a lower-case copy of the current identifier is refused too.
    if (newId.compare(currentId, Qt::CaseInsensitive) == 0)
        return QStringLiteral("You Entered An Invalid Application ID: %1 is the application's own ID.").arg(shown);
    return {};
}

QString applicantShown(TMerrowindData& data, const QString& applicantId)
{
    QSqlQuery q =
        data.database().exec(QStringLiteral("SELECT Name FROM applicants WHERE ApplicantID = ?"), {applicantId});
    if (!q.next())
        return QStringLiteral("ID Not Found");
    const QString name = q.value(0).toString();
    // An empty or null Name counts as no name.
    return name.isEmpty() ? QStringLiteral("Record Found, Null Name") : name;
}

OperationResult moveScannedDocument(TMerrowindData& data, const QString& currentId, const QString& newId,
                                    UserTalk& talk)
{
    if (const QString fault = moveTargetFault(currentId, newId); !fault.isEmpty())
        return refuse(talk, fault);
    // ScannedFileName is asked only once ScannedFileExists says yes; otherwise from stays empty
    // and the move is refused.
    const QString from = data.ScannedFileExists(currentId) ? data.ScannedFileName(currentId) : QString();
    if (from.isEmpty())
        return refuse(talk, QStringLiteral("Error: Application Could Not Be Found"));
    if (!talk.ask(QStringLiteral("Are your Sure You Want To Move This Application"))) {
        talk.error(QStringLiteral("Operation Aborted"));
        return OperationResult::declined();
    }
    // The target must end up in this same directory.
    const QString directory = QFileInfo(from).absolutePath();
    // Looked up after the first Yes, so the second question is asked only when a document for
    // newId exists.
    const bool replacing = data.ScannedFileExists(newId);
    if (replacing &&
        !talk.ask(QStringLiteral("An Application Already Exists For This ID, Delete Existing Application")))
        return OperationResult::declined();
    // The existing document keeps its name (in whatever letter case it has); a new
    // one takes the identifier as typed.
    const QString to = replacing ? data.ScannedFileName(newId)
                                 : pathInside(directory, newId + QLatin1Char('.') + data.SystemInfo.FileExt);
    // If pathInside gives nothing, or gives a path whose directory differs from the source's, the
    // move stops before any file is touched.
    if (to.isEmpty() || QFileInfo(to).absolutePath() != directory)
        return refuse(talk, QStringLiteral("The application could not be moved: %1 is not a name inside the scanned "
                                           "application directory.")
                                .arg(printableText(newId)));
    QString failure;
    if (replacing) {
        // One rename that takes the place of the existing document: never deleted first.
        std::error_code ec;
        // std::filesystem::rename puts the source in the place of an existing regular file; the
        // error_code form reports a failure instead of throwing.
        std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                                std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
        if (ec)
            failure = QString::fromLocal8Bit(ec.message());
    } else {
        QFile file(from);
        if (!file.rename(to)) // refuses a document that appeared meanwhile
            failure = file.errorString();
    }
    if (!failure.isEmpty())
        return refuse(talk, QStringLiteral("The application of %1 could not be moved to %2: %3")
                                .arg(printableText(currentId), printableText(newId), printableText(failure)));
    return OperationResult::done();
}

OperationResult deleteScannedDocument(TMerrowindData& data, const QString& applicantId, UserTalk& talk)
{
    // The question comes before the existence check, so the user is asked even when there is
    // nothing to delete, and that case ends as Done.
    if (!talk.ask(QStringLiteral("Are your Sure You Want To Delete This Application")))
        return OperationResult::declined();
    if (!data.ScannedFileExists(applicantId))
        return OperationResult::done();
    QFile file(data.ScannedFileName(applicantId));
    if (!file.remove())
        return refuse(talk, QStringLiteral("The application of %1 could not be deleted: %2")
                                .arg(printableText(applicantId), printableText(file.errorString())));
    return OperationResult::done();
}

} // namespace mw
