/*
 * Carries out the profile buttons' actions on the security table's current record. Each function
 * asks profileActionRefusal first, passing the logged-in user's profile number. A refusal is told
 * through the user talk and leaves the table untouched. Database errors are caught and told the
 * same way, so neither function lets a DbError escape.
 */
#include "access/profileops.h"

#include "datastore/adminrules.h"
#include "datastore/merrowinddata.h"
#include "datastore/tablerules.h"
#include "shared/usertalk.h"

namespace mw {

bool insertProfile(TMerrowindData& data, UserTalk& talk)
{
    // The target is passed as -1 because the profile being inserted has no SecurityID yet.
    if (const QString why = profileActionRefusal(data.LoginData.SecurityID, -1, ProfileAction::Insert);
        !why.isEmpty()) {
        talk.error(why);
        return false;
    }
    TTable& t = data.SecurityTable;
    try {
        if (!t.active())
            t.open();
        t.append();
        for (const SecurityRight& r : TSecurityData::rights())
            t.setValue(QLatin1String(r.field), false);
        t.post();
        return true;
    } catch (const DbError& e) {
        // A failed post leaves the appended record in insert state. Cancelling drops it, so the
        // table is not left on a half-made profile.
        if (t.state() == DataSetState::Insert)
            t.cancel();
        talk.error(e.message());
    }
    return false;
}

bool deleteProfile(TMerrowindData& data, UserTalk& talk)
{
    TTable& t = data.SecurityTable;
    if (!t.hasRecord() || t.state() == DataSetState::Insert)
        return false;
    try {
        // Pending edits are dropped first, so the identifier read below and the record deleted are
        // the stored ones.
        if (t.state() == DataSetState::Edit)
            t.cancel();
        const int id = t.fieldByName(QStringLiteral("SecurityID")).asInteger();
        if (const QString why = profileActionRefusal(data.LoginData.SecurityID, id, ProfileAction::Delete,
                                                     profileHolders(data.database(), id));
            !why.isEmpty()) {
            talk.error(why);
            return false;
        }
        t.deleteRecord();
        return true;
    } catch (const DbError& e) {
        talk.error(e.message());
    }
    return false;
}

} // namespace mw
