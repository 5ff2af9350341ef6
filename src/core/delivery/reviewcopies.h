#pragma once
// The copies of scanned application documents that the review window shows, one
// applicant after another. A document is shown from a copy in CopiesPath(), so the
// shared document is never held open and another running copy never shows it.
// Each copy is made once and used again while its document is unchanged, and the
// next applicant's copy can be made ahead, so that moving on shows it at once. A
// few recent copies are kept (the one shown, the one before and the one made
// ahead); older ones are deleted. The copy of the document shown last stays after
// the window closes, until another review shows a different one or the program
// ends.

#include <QDateTime>
#include <QList>
#include <QString>

namespace mw {

class TMerrowindData;

class ReviewCopies
{
public:
    explicit ReviewCopies(TMerrowindData& data);
    ~ReviewCopies();
    ReviewCopies(const ReviewCopies&) = delete;
    ReviewCopies& operator=(const ReviewCopies&) = delete;

    struct Copy
    {
        QString path;  // the copy to show; empty when there is none
        QString error; // why there is none: empty when the applicant has no document
    };

    // The copy of the applicant's document, made now unless a copy of the unchanged
    // document is at hand. No path for an applicant without a document, or one whose
    // identifier cannot name a file.
    Copy show(const QString& applicantId);
    // Makes the applicant's copy ahead of showing it; nothing when it is at hand or
    // there is no document.
    void prepare(const QString& applicantId);

    QString shownId() const { return m_shownId; }
    // Copies made so far (each a read of a shared document).
    int copiesMade() const { return m_made; }

private:
    struct Made
    {
        QString id;
        QString path;
        QString source;
        qint64 size = -1;
        QDateTime modified;
    };
    // The copy of the applicant's document, at hand or made now.
    Copy copyOf(const QString& applicantId);
    void forgetOldest();

    TMerrowindData& m_data;
    QList<Made> m_copies; // the most recently used last
    QString m_shownId;
    int m_made = 0;
};

} // namespace mw
