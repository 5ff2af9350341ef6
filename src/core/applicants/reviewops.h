#pragma once
// What the review windows do: the list of the applications nobody has reviewed yet
// (of one job posting group, or of every group the user may see), and approving or
// rejecting the current one. Approving sets Reviewed and Approved, rejecting sets
// Reviewed alone; the post stamps who decided and when, and the application leaves
// the list. Nothing here opens a window; the user is spoken to through the talk.

#include <QString>
#include <QStringList>

#include <optional>

namespace mw {

class TMerrowindData;
class UserTalk;

// Sets the data module's application table to the unreviewed applications of the
// group's requisitions (the group in any letter case), or with no group to those of
// every requisition; a restricted user's list keeps to his groups either way, and a
// group that is not his lists nothing. Reviewed applications are never listed.
void chooseReviewGroup(TMerrowindData& data, const QString& group);

// The review list around a window's life: made with the user's own group chosen,
// and on going gives the data module's review state back as it found it.
class ReviewScope
{
public:
    explicit ReviewScope(TMerrowindData& data);
    ~ReviewScope();
    ReviewScope(const ReviewScope&) = delete;
    ReviewScope& operator=(const ReviewScope&) = delete;

    // The group chosen at the start: the user's own, upper-cased (empty when none).
    QString group() const { return m_group; }

private:
    TMerrowindData& m_data;
    QString m_group;
    bool m_wasFiltered = false;
    bool m_unreviewedOnly = false;
    QString m_reviewGroup;
    QStringList m_reqNumbers;
};

// Approves (or rejects) the current application: Reviewed, and Approved or not,
// posted; the table is read again, so the application leaves the review list and
// the next one is current. Refused, told, when another copy holds the record or the post fails, and
// for approving a not-rehirable applicant while the settings do not allow sending
// such. False when nothing was decided (also without a current application).
// A window that shows an applicant beside the decision passes his identifier as
// onScreen: a decision is refused while the current application is another's.
bool reviewApplication(TMerrowindData& data, UserTalk& talk, bool approve,
                       const std::optional<QString>& onScreen = std::nullopt);

// What the review window shows in place of a document that is not there.
QString missingDocumentText();

} // namespace mw
