#pragma once
// Viewing an applicant's scanned application document: a private copy of it, handed
// to the viewer the caller gives (the windows give the desktop's).

#include <QString>

#include <functional>

namespace mw {

class TMerrowindData;
class UserTalk;

// Shows scanned application documents. Each is shown from a copy made afresh in
// CopiesPath(), so the shared document is never held open by a viewer and another
// running copy never shows this one's; only the copy of the document viewed last is
// kept, the one before is deleted.
class TApplicationViewer
{
public:
    // Hands a file to the viewer; gives the viewer's result code (0 when it failed).
    using Opener = std::function<int(const QString& path, const QString& params, const QString& dir, int showMode)>;

    TApplicationViewer(TMerrowindData& data, UserTalk& talk, Opener opener = {});

    void setOpener(Opener opener) { m_opener = std::move(opener); }

    // Shows the application document of an applicant. An identifier whose document is
    // missing is tried again without its leading zeros ("000123" -> "123"). When no
    // document is found the user is told and 0 is given; otherwise the opener's result.
    // Without an opener the copy is made and 0 is given.
    int ViewApplication(const QString& applicantId, const QString& params = QString(), const QString& dir = QString(),
                        int showMode = 1);

    // The copy made by the last ViewApplication, deleted by the next one; empty at first.
    QString LastViewedFile;

private:
    bool documentExists(const QString& applicantId) const;

    TMerrowindData& m_data;
    UserTalk& m_talk;
    Opener m_opener;
};

} // namespace mw
