/*
 * Builds the services a record window's host hands over: pointers to the given data and talk, a
 * date picker over the owner, and a help hook.
 */
#include "common/recordformservices.h"

#include "common/helpsystem.h"
#include "common/scanacctform.h"

#include <QPointer>

namespace mw {

RecordFormServices recordFormServices(TMerrowindData& data, UserTalk& talk, HelpSystem& help, QWidget* owner)
{
    RecordFormServices s;
    s.talk = &talk;
    s.data = &data;
    // QPointer turns null if the owner is destroyed, so a later pick builds a dialog with no
    // parent instead of a dangling one.
    s.pickDate = [owner = QPointer<QWidget>(owner)](QDate preset) -> std::optional<QDate> {
        TScanAcctForm dialog(owner);
        QDate chosen = preset;
        if (dialog.pick(chosen))
            return chosen;
        return std::nullopt;
    };
    // Captures help by reference, so the HelpSystem must outlive every copy of the returned
    // services.
    s.attachHelp = [&help](QWidget* window, QBoxLayout* buttons, int topic) {
        help.attachWithButton(window, buttons, topic);
    };
    return s;
}

} // namespace mw
