#pragma once
// What the record windows' hosts share, made once for a window: errors told
// through the user talk, the Select Date calendar for every date edit, and the
// window's help (F1 and a Help button).

#include "widgets/recordform.h"

namespace mw {

class HelpSystem;

// The calendar opens over owner.
RecordFormServices recordFormServices(TMerrowindData& data, UserTalk& talk, HelpSystem& help, QWidget* owner);

} // namespace mw
