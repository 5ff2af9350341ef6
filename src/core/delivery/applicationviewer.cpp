#include "delivery/applicationviewer.h"

#include "datastore/merrowinddata.h"
#include "delivery/fileutils.h"
#include "shared/identifiers.h"
#include "shared/platform.h"
#include "shared/usertalk.h"

#include <QFile>
#include <QFileInfo>

namespace mw {

namespace {

// An identifier becomes part of a file name in TempPath(): one that fails the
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

    const QString copy = TempPath() + id + QLatin1Char('.') + m_data.SystemInfo.FileExt;
    QString failure;
    {
        WaitScope wait(m_talk, QStringLiteral("Please Wait Loading Application"));
        if (!QFileInfo::exists(copy)) {
            try {
                CopyFileTo(m_data.ScannedFileName(id), copy);
            } catch (const FileError& e) {
                failure = e.message();
            }
        }
    }
    if (!failure.isEmpty()) {
        // A half-written copy would be shown as it is the next time.
        QFile::remove(copy);
        LastViewedFile.clear();
        m_talk.error(failure);
        return 0;
    }
    LastViewedFile = copy;

    return m_opener ? m_opener(copy, params, dir, showMode) : 0;
}

} // namespace mw
