/*
 * Holds the table of menu rules, each an object name with a lambda that turns the user's rights
 * and settings into a ControlState. menuCommandState and ruledMenuCommands read that table.
 * watchesLoginDenial, loggedOnText and aboutText give the login check's test, the status bar text
 * and the About text. Identifiers and locations pass through printableText before they are shown.
 */
#include "access/menurules.h"

#include "shared/identifiers.h"

#include <QDir>

namespace mw {

const RuleTable<MenuContext>& menuRules()
{
    using C = const MenuContext&;
    // Built once, on the first call, and kept for the run; C++ makes the local static's
    // initialisation thread-safe.
    static const RuleTable<MenuContext> table = {
        {"Export1", [](C c) { return enabledIf(c.rights.CanImport); }},
        {"SendNotifyList1", [](C c) { return enabledIf(c.informUsers && c.rights.CanImport); }},
        {"ResendNotifyList1", [](C c) { return enabledIf(c.informUsers && c.rights.CanImport); }},
        {"ResendNotifyListToGroup1", [](C c) { return enabledIf(c.informUsers && c.rights.CanImport); }},
        {"SettingsGeneral1", [](C c) { return enabledIf(c.rights.CanChangeSystem || c.rights.CanChangeGeneral); }},
        {"AdministratorSettings1", [](C c) { return enabledIf(c.rights.CanAddUsers); }},
        {"Security1", [](C c) { return enabledIf(c.rights.CanViewSecurity); }},
        {"New1", [](C c) { return enabledIf(c.rights.CanApprove); }},
        {"ReviewNew1",
         [](C c) {
             // The only rule not built with enabledIf: the approve right and the viewer's presence
             // fill the first two values separately, and the third is false.
             return ControlState{c.rights.CanApprove, c.pdfViewerAvailable, false};
         }},
        {"PurgeFiles1", [](C c) { return enabledIf(c.rights.CanPurgeFiles); }},
        {"NotRehirableExpiredDates1", [](C c) { return enabledIf(c.rights.CanProcessRIF); }},
        {"ProcessNotRehirable1", [](C c) { return enabledIf(c.rights.CanProcessRIF); }},
        {"ProcessRIF1", [](C c) { return enabledIf(c.rights.CanProcessRIF); }},
        {"DeleteOldRequestions1", [](C c) { return enabledIf(c.rights.CanDeleteOldReqs); }},
        {"ScannForApplications1", [](C c) { return enabledIf(c.rights.CanScanForApps); }},
        {"MarkOldRequisitions1", [](C c) { return enabledIf(c.rights.CanMarkOldReq); }},
        {"RemoveReqsFromWeb1", [](C c) { return enabledIf(c.rights.CanRemoveFilledReqs); }},
        {"ReloadWebSite1", [](C c) { return enabledIf(c.rights.CanReloadWeb); }},
        {"ReloadWebSiteForPostingID1", [](C c) { return enabledIf(c.rights.CanReloadWeb); }},
        {"MarkOldApplicantsAsReviewed1", [](C c) { return enabledIf(c.rights.CanMarkOldApplicants); }},
        {"DeleteInvalidApplications1", [](C c) { return enabledIf(c.rights.CanPurgeFiles); }},
        {"PackDatabase1", [](C c) { return enabledIf(c.rights.CanPackDatabase); }},
        {"MerrowindHelp1", [](C c) { return enabledIf(c.helpAvailable); }},
    };
    return table;
}

MenuCommandState menuCommandState(const QString& objectName, const MenuContext& context)
{
    return menuRules().stateOf(objectName, context);
}

QStringList ruledMenuCommands() { return menuRules().names(); }

// The negation of the SettingsGeneral1 rule: whoever may open General settings is not watched.
bool watchesLoginDenial(const TSecurityData& rights) { return !(rights.CanChangeSystem || rights.CanChangeGeneral); }

QString loggedOnText(const TLoginData& user)
{
    const QString id = user.UserID.trimmed();
    const QString name = user.UserName.trimmed();
    // No identifier means nothing is shown, even when a name is set; both values are trimmed
    // first.
    if (id.isEmpty())
        return QString();
    if (name.isEmpty())
        return QStringLiteral("User: %1").arg(printableText(id));
    return QStringLiteral("User: %1 (%2)").arg(printableText(name), printableText(id));
}

QString aboutText(const QString& version, const DatabaseLocation& database, int layout)
{
    // Any dialect other than SQLite is named PostgreSQL. The SQLite file is shown with native
    // separators, other databases through describe().
    const bool sqlite = database.dialect == Dialect::SQLite;
    return QStringLiteral("Merrowind %1\n\nDatabase: %2\nLocation: %3\nLayout version: %4")
        .arg(printableText(version), sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"),
             printableText(sqlite ? QDir::toNativeSeparators(database.sqliteFile()) : database.describe()))
        .arg(layout);
}

} // namespace mw
