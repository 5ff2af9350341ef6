// The colour of an application from its applicant's flags and the settings' colours.

#include "forms/flagcolours.h"

#include <gtest/gtest.h>

using namespace mw;

TEST(FlagColours, FlagsCombineTheirSettingsColoursByExclusiveOr)
{
    TSystemInfo settings;
    settings.VetColor = 0xFFFF00;       // aqua (blue-green-red)
    settings.RIFColor = 0x00FF00;       // lime
    settings.NotRehireColor = 0x0000FF; // red
    const struct
    {
        ApplicantFlags flags;
        std::optional<QColor> colour;
    } cases[] = {
        {{false, false, false}, std::nullopt},       {{true, false, false}, QColor(0, 255, 0)},
        {{false, true, false}, QColor(0, 255, 255)}, {{false, false, true}, QColor(255, 0, 0)},
        {{true, true, false}, QColor(0, 0, 255)}, // blue
        {{true, true, true}, QColor(255, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags.rif << c.flags.veteran << c.flags.notRehire);
        EXPECT_EQ(applicationColour(c.flags, settings), c.colour);
    }

    // Two flags of one colour cancel out to black, which is still a colour of its own.
    settings.NotRehireColor = settings.RIFColor;
    EXPECT_EQ(applicationColour({true, false, true}, settings), QColor(0, 0, 0));
    // A colour stored wider than 24 bits paints with its low 24 bits.
    EXPECT_EQ(settingsColour(0x7F0000FF), QColor(255, 0, 0));
}
