#include "delivery/applicationviewer.h"

#include "datastore/merrowinddata.h"
#include "delivery/fileutils.h"
#include "shared/identifiers.h"
#include "shared/platform.h"
#include "shared/usertalk.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace mw {

namespace {

// An identifier becomes part of a file name in CopiesPath(): one that fails the
// identifier rule would put the copy (and the document looked for) somewhere else.
bool usableAsFileName(const QString& applicantId) { return !applicantId.isEmpty() && isSafeIdentifier(applicantId); }

} // namespace

TApplicationViewer::TApplicationViewer(TMerrowindData& data, UserTalk& talk, Opener opener)
    : m_data(data)
    , m_talk(talk)
    , m_opener(std::move(opener))
{
}

bool TApplicationViewer::documentExists(const QString& applicantId) const
{
    return usableAsFileName(applicantId) && m_data.ScannedFileExists(applicantId);
}

int TApplicationViewer::ViewApplication(const QString& applicantId, const QString& params, const QString& dir,
                                        int showMode)
{
    // Documents are often named without the leading zeros of the identifier.
    QString id = applicantId;
    if (!documentExists(id)) {
        while (id.size() >= 2 && id.startsWith(QLatin1Char('0')))
            id.remove(0, 1);
        if (!documentExists(id)) {
            m_talk.error(QStringLiteral("Application Form for Applicant Not Found"));
            return 0;
        }
    }

    if (!LastViewedFile.isEmpty())
        QFile::remove(LastViewedFile);

    // Copied afresh each time: the document may have changed since it was last shown.
    QString copy;
    QString failure;
    {
        WaitScope wait(m_talk, QStringLiteral("Please Wait Loading Application"));
        try {
            copy = CopiesPath() + id + QLatin1Char('.') + m_data.SystemInfo.FileExt;
            CopyFileTo(m_data.ScannedFileName(id), copy);
        } catch (const std::exception& e) { // the folder (PlatformError) or the copy (FileError)
            failure = QString::fromStdString(e.what());
        }
    }
    if (!failure.isEmpty()) {
        // No half-written copy is left behind.
        QFile::remove(copy);
        LastViewedFile.clear();
        m_talk.error(failure);
        return 0;
    }
    LastViewedFile = copy;

    return m_opener ? m_opener(copy, params, dir, showMode) : 0;
}

} // namespace mw
