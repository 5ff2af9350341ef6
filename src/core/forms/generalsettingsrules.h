#pragma once
// The General settings window's pages and controls, said once: each control's page,
// object name, the field it edits and where that field lives (the settings record,
// the job posting groups, the notify list, or nothing bound: the passwords, the
// start numbers, the colour swatches, the folder and file buttons). The window
// binds its pages from this table and applies generalSettingsRules; the right a
// control needs is the right of its field (datastore/settingsrights.h), the notify
// list's CanChangeSystem or CanChangeGeneral.

#include "datastore/settingsrights.h"
#include "shared/ruletable.h"

#include <vector>

namespace mw {

struct SettingsPage
{
    const char* caption;
    int helpTopic;
    const char* objectName;
};

// The twelve pages, in order.
const std::vector<SettingsPage>& generalSettingsPages();

struct SettingsControl
{
    enum class Bound
    {
        None,       // not bound: the window loads and stores it (or it picks for a field)
        Settings,   // the settings record
        JobPosting, // the job posting groups
        Notify,     // the notify list
    };
    enum class Picker
    {
        None,
        Folder, // chooses a directory for the field
        File,   // chooses a file for the field
    };
    int page; // index into generalSettingsPages()
    const char* control;
    const char* field; // "" for the list buttons
    Bound bound;
    Picker picker;
    const char* dialogTitle; // the picker's caption
};

const std::vector<SettingsControl>& generalSettingsControls();

SettingsRight controlRight(const SettingsControl& c);

struct GeneralSettingsContext
{
    bool canChangeSystem = false;
    bool canChangeGeneral = false;
};

// Every control of generalSettingsControls(): writable with its right, else
// disabled and read-only.
const RuleTable<GeneralSettingsContext>& generalSettingsRules();

} // namespace mw
