/*
 * Refills a job posting group drop-down: an empty first item for no group, then the permitted
 * groups with their identifiers as item data, and then selects the wanted group.
 */
#include "common/groupcombo.h"

#include "datastore/choices.h"
#include "datastore/database.h"
#include "shared/usertalk.h"

#include <QComboBox>

namespace mw {

void fillGroupCombo(QComboBox* combo, TMerrowindData& data, UserTalk& talk, const QString& choose)
{
    // Read before clear(), which loses the current selection.
    const QString wanted = choose.isEmpty() ? chosenGroup(combo) : choose;
    combo->clear();
    combo->addItem(QString(), QString());
    try {
        for (const Choice& c : permittedGroupChoices(data))
            combo->addItem(c.shown, c.id);
    } catch (const DbError& e) {
        talk.error(e.message());
    }
    int index = 0;
    // Item 0 is skipped and the last match wins; the trimmed wanted identifier is compared without
    // case, so "ab " selects data "AB", and no match leaves index 0.
    for (int i = 1; i < combo->count() && !wanted.isEmpty(); ++i)
        if (combo->itemData(i).toString().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            index = i;
    combo->setCurrentIndex(index);
}

QString chosenGroup(const QComboBox* combo) { return combo->currentData().toString(); }

} // namespace mw
