#pragma once
// The colour an application is shown in (a list's row, a window's detail panels):
// its applicant's RIF, veteran and not-rehirable flags combined with the colours the
// general settings give each flag. Colours in the settings are 24-bit values in
// blue-green-red byte order.

#include "datastore/settings.h"
#include "datastore/table.h"

#include <QColor>

#include <optional>

namespace mw {

struct ApplicantFlags
{
    bool rif = false;
    bool veteran = false;
    bool notRehire = false;
};

// The flags of the application table's current application (its applicant's, read
// through the table's lookups); none without a current application.
ApplicantFlags currentApplicantFlags(TTable& applications);

// A colour of the settings (blue-green-red) as a colour to paint with.
QColor settingsColour(int blueGreenRed);
// A colour as the settings keep it (blue-green-red).
int settingsColourValue(const QColor& colour);

// Nothing when no flag is set (the normal colour); otherwise the settings' colours of
// the flags that are set, combined bit by bit with exclusive or, starting from black.
std::optional<QColor> applicationColour(const ApplicantFlags& flags, const TSystemInfo& settings);

} // namespace mw
