#pragma once
// The lists that pickers offer: users by name, job posting groups by description
// (the identifier where there is none), read unfiltered from the database.

#include "shared/operation.h"

#include <QList>
#include <QString>

#include <optional>

namespace mw {

class TMerrowindData;
class UserTalk;

struct Choice
{
    QString id;
    QString shown;
};

QList<Choice> userChoices(TMerrowindData& data);
QList<Choice> groupChoices(TMerrowindData& data);
// The groups the logged-on user may work with: every group, or a restricted user's
// own (none when he has none).
QList<Choice> permittedGroupChoices(TMerrowindData& data);

// A job posting group typed by hand (the command line) that is not there, or not one
// of a restricted user's: the refusal, told through the talk (failed, or not
// permitted); nothing when the group may be used.
std::optional<OperationResult> refusedGroup(TMerrowindData& data, UserTalk& talk, const QString& group);

} // namespace mw
