/*
 * Converts between the settings' blue-green-red integers and QColor, reads an application's three
 * flags, and mixes the colours of the flags that are set into one.
 */
#include "forms/flagcolours.h"

namespace mw {

QColor settingsColour(int blueGreenRed)
{
    const auto v = static_cast<unsigned>(blueGreenRed);
    // The low byte is red, so 0x0000FF gives pure red and 0xFF0000 pure blue.
    return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu), static_cast<int>((v >> 16) & 0xFFu));
}

int settingsColourValue(const QColor& colour) { return (colour.blue() << 16) | (colour.green() << 8) | colour.red(); }

ApplicantFlags currentApplicantFlags(TTable& applications)
{
    // An inactive table, or one without a row, gives all flags false; applicationColour turns that
    // into no colour.
    if (!applications.active() || !applications.hasRecord())
        return {};
    return {applications.fieldByName(QStringLiteral("RIF")).asBoolean(),
            applications.fieldByName(QStringLiteral("Veteran")).asBoolean(),
            applications.fieldByName(QStringLiteral("NotRehire")).asBoolean()};
}

std::optional<QColor> applicationColour(const ApplicantFlags& flags, const TSystemInfo& settings)
{
    if (!flags.rif && !flags.veteran && !flags.notRehire)
        return std::nullopt;
    // Starting from 0 and combining with exclusive or, a single flag gives its own colour. Two
    // flags coloured 0x0000FF and 0x00FF00 give 0x00FFFF, which is yellow. Two flags with the same
    // colour cancel to black.
    int colour = 0;
    if (flags.rif)
        colour ^= settings.RIFColor;
    if (flags.veteran)
        colour ^= settings.VetColor;
    if (flags.notRehire)
        colour ^= settings.NotRehireColor;
    // The mask drops any bits above the 24 colour bits before conversion.
    return settingsColour(colour & 0xFFFFFF);
}

} // namespace mw
