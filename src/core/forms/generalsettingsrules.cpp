/*
 * Describes the general settings window as data: its twelve pages and each listed control with its
 * page, its field, what it is bound to and any picker. From these it builds a rule table of which
 * controls the user may change. generalSettingsRules walks generalSettingsControls once, asks
 * controlRight which right each control needs, and stores a check of that right against the
 * context's two settings flags. The page list, the control list and the rule table are statics
 * returned by reference, so callers may keep them.
 */
#include "forms/generalsettingsrules.h"

#include "datastore/logindata.h"

namespace mw {

// Each entry pairs a shown title and a number, carried as given, with the page widget's object
// name. The control list's leading numbers run 0 to 11 and match positions in this list: the FTP
// controls carry 3, the fourth page.
const std::vector<SettingsPage>& generalSettingsPages()
{
    // Built on the first call and never changed. Inserting a page in the middle would shift every
    // later page's position, and the controls that name those positions by number would then point
    // at the wrong page.
    static const std::vector<SettingsPage> pages = {
        {"E-Mail Settings", 1320, "EMailPage"},
        {"General", 1330, "GeneralPage"},
        {"Import", 1335, "ImportPage"},
        {"FTP", 1340, "FTPPage"},
        {"HTTP", 1350, "HTTPPage"},
        {"Applicant Data 1", 1360, "ApplicantData1Page"},
        {"Applicant Data 2", 1370, "ApplicantData2Page"},
        {"Requisition Data 1", 1380, "RequisitionData1Page"},
        {"Requisition Data 2", 1390, "RequisitionData2Page"},
        {"Job Posting ID's", 1391, "JobPostingPage"},
        {"Notify List", 1392, "NotifyPage"},
        {"Defaut Settings", 1395, "DefaultsPage"},
    };
    // Twelve pages in all, so page positions run from 0 to 11.
    return pages;
}

// Lists each settings control with its page position, its object name, the field whose right it
// follows, its binding and, for a picker button, the picker kind and its text.
const std::vector<SettingsControl>& generalSettingsControls()
{
    using Bound = SettingsControl::Bound;
    using Picker = SettingsControl::Picker;
    // Rows of one page sit together, in page order. A picker button (ending in B) names the same
    // field as the edit beside it, so it gets the same right. For example, FileLocationB and
    // FileLocationEdit both ask settingRight about FileLocation. Rows with Bound::None, such as
    // the password edits, the start edits and the colour swatches, are bound to nothing here but
    // still get a rule from their field.
    static const std::vector<SettingsControl> controls = {
        {0, "SMTPServerEdit", "SMTPServer", Bound::Settings, Picker::None, ""},
        {0, "PortSpin", "Port", Bound::Settings, Picker::None, ""},
        {0, "SubjectFirstEdit", "SubjectFirst", Bound::Settings, Picker::None, ""},
        {0, "FilesSendFirstEdit", "FilesSendFirst", Bound::Settings, Picker::None, ""},
        {0, "FilesSendFirstB", "FilesSendFirst", Bound::None, Picker::Folder, "Location Where First E-Mail"},
        {0, "SubjectSendEdit", "SubjectSend", Bound::Settings, Picker::None, ""},
        {0, "FileLocationEdit", "FileLocation", Bound::Settings, Picker::None, ""},
        {0, "FileLocationB", "FileLocation", Bound::None, Picker::Folder, "Location Where Applications Are"},
        {0, "SubjectLastEdit", "SubjectLast", Bound::Settings, Picker::None, ""},
        {0, "FilesSendLastEdit", "FilesSendLast", Bound::Settings, Picker::None, ""},
        {0, "FilesSendLastB", "FilesSendLast", Bound::None, Picker::Folder, "Location Where Last E-Mail"},
        {0, "SMTPSecurityGroup", "SMTPSecurity", Bound::Settings, Picker::None, ""},
        {0, "SMTPUserNameEdit", "SMTPUserName", Bound::Settings, Picker::None, ""},
        {0, "SMTPPasswordEdit", "SMTPPassword", Bound::None, Picker::None, ""},
        {0, "SMTPPasswordClearB", "SMTPPassword", Bound::None, Picker::None, ""},
        {0, "SMTPPasswordFileEdit", "SMTPPasswordFile", Bound::Settings, Picker::None, ""},
        {0, "SMTPPasswordFileB", "SMTPPasswordFile", Bound::None, Picker::File, "Select Password File"},
        {0, "SMTPTimeoutSpin", "SMTPTimeout", Bound::Settings, Picker::None, ""},
        {0, "SMTPCAFileEdit", "SMTPCAFile", Bound::Settings, Picker::None, ""},
        {0, "SMTPCAFileB", "SMTPCAFile", Bound::None, Picker::File, "Select Certificate Authority File"},
        {1, "PurgeDaysSpin", "PurgeDays", Bound::Settings, Picker::None, ""},
        {1, "CustomMemoEdit", "CustomMemo", Bound::Settings, Picker::None, ""},
        {1, "CustomMemoB", "CustomMemo", Bound::None, Picker::File, "Select Custom Memo"},
        {1, "ExemptFilesEdit", "ExemptFiles", Bound::Settings, Picker::None, ""},
        {1, "ExemptFilesB", "ExemptFiles", Bound::None, Picker::Folder, "Location Where Exempt"},
        {1, "NonExemptFilesEdit", "NonExemptFiles", Bound::Settings, Picker::None, ""},
        {1, "NonExemptFilesB", "NonExemptFiles", Bound::None, Picker::Folder, "Location Where Non-Exempt"},
        {1, "FileExtEdit", "FileExt", Bound::Settings, Picker::None, ""},
        {1, "DefaultDirForFilesEdit", "DefaultDirForFiles", Bound::Settings, Picker::None, ""},
        {1, "DefaultDirForFilesB", "DefaultDirForFiles", Bound::None, Picker::Folder,
         "Location Where Default Directory"},
        {1, "MakeAppFlowBox", "MakeAppFlow", Bound::Settings, Picker::None, ""},
        {1, "ExportAsExcelBox", "ExportAsExcel", Bound::Settings, Picker::None, ""},
        {1, "InformUsersBox", "InformUsers", Bound::Settings, Picker::None, ""},
        {1, "DeleteInvalidBox", "DeleteInvalid", Bound::Settings, Picker::None, ""},
        {1, "AllowAutoLoginBox", "AllowAutoLogin", Bound::Settings, Picker::None, ""},
        {1, "AllowLoginBox", "AllowLogin", Bound::Settings, Picker::None, ""},
        {2, "ImportFileNameEdit", "ImportFileName", Bound::Settings, Picker::None, ""},
        {2, "ImportFileNameB", "ImportFileName", Bound::None, Picker::File, "Select All Data Import File"},
        {2, "ApplicantsOnlyFileEdit", "ApplicantsOnlyFile", Bound::Settings, Picker::None, ""},
        {2, "ApplicantsOnlyFileB", "ApplicantsOnlyFile", Bound::None, Picker::File, "Select Applicants Import File"},
        {2, "ReqsOnlyFileEdit", "ReqsOnlyFile", Bound::Settings, Picker::None, ""},
        {2, "ReqsOnlyFileB", "ReqsOnlyFile", Bound::None, Picker::File, "Select Requisitions Import File"},
        {2, "LinesToSkipSpin", "LinesToSkip", Bound::Settings, Picker::None, ""},
        {3, "FTPHostEdit", "FTPHost", Bound::Settings, Picker::None, ""},
        {3, "FTPPortSpin", "FTPPort", Bound::Settings, Picker::None, ""},
        {3, "FTPUserNameEdit", "FTPUserName", Bound::Settings, Picker::None, ""},
        {3, "FTPPasswordEdit", "FTPPassword", Bound::None, Picker::None, ""},
        {3, "FTPPasswordClearB", "FTPPassword", Bound::None, Picker::None, ""},
        {3, "FTPUploadDirEdit", "FTPUploadDir", Bound::Settings, Picker::None, ""},
        {3, "FTPUploadAsBinaryBox", "FTPUploadAsBinary", Bound::Settings, Picker::None, ""},
        {3, "FTPSecurityGroup", "FTPSecurity", Bound::Settings, Picker::None, ""},
        {3, "FTPPassiveBox", "FTPPassive", Bound::Settings, Picker::None, ""},
        {3, "FTPPasswordFileEdit", "FTPPasswordFile", Bound::Settings, Picker::None, ""},
        {3, "FTPPasswordFileB", "FTPPasswordFile", Bound::None, Picker::File, "Select Password File"},
        {3, "FTPTimeoutSpin", "FTPTimeout", Bound::Settings, Picker::None, ""},
        {3, "FTPCAFileEdit", "FTPCAFile", Bound::Settings, Picker::None, ""},
        {3, "FTPCAFileB", "FTPCAFile", Bound::None, Picker::File, "Select Certificate Authority File"},
        {4, "HTTPHeadingMemo", "HTTPHeading", Bound::Settings, Picker::None, ""},
        {4, "HTTPFootingMemo", "HTTPFooting", Bound::Settings, Picker::None, ""},
        {4, "HTTPWebAddressEdit", "HTTPWebAddress", Bound::Settings, Picker::None, ""},
        {4, "HTTPIndexNameEdit", "HTTPIndexName", Bound::Settings, Picker::None, ""},
        {4, "HTTPAllowHTTPBox", "HTTPAllowHTTP", Bound::Settings, Picker::None, ""},
        {4, "HTTPAllowSendAsWebBox", "HTTPAllowSendAsWeb", Bound::Settings, Picker::None, ""},
        {5, "AppIDStartSpin", "AppIDStart", Bound::Settings, Picker::None, ""},
        {5, "AppIDLengthSpin", "AppIDLength", Bound::Settings, Picker::None, ""},
        {5, "AppNameStartSpin", "AppNameStart", Bound::Settings, Picker::None, ""},
        {5, "AppNameLengthSpin", "AppNameLength", Bound::Settings, Picker::None, ""},
        {5, "AppSocStartSpin", "AppSocStart", Bound::Settings, Picker::None, ""},
        {5, "AppSocLengthSpin", "AppSocLength", Bound::Settings, Picker::None, ""},
        {5, "AppPhoneStartSpin", "AppPhoneStart", Bound::Settings, Picker::None, ""},
        {5, "AppPhoneLengthSpin", "AppPhoneLength", Bound::Settings, Picker::None, ""},
        {5, "AppAddress1StartSpin", "AppAddress1Start", Bound::Settings, Picker::None, ""},
        {5, "AppAddress1LengthSpin", "AppAddress1Length", Bound::Settings, Picker::None, ""},
        {5, "AppAddress2StartSpin", "AppAddress2Start", Bound::Settings, Picker::None, ""},
        {5, "AppAddress2LengthSpin", "AppAddress2Length", Bound::Settings, Picker::None, ""},
        {5, "AppAddress3StartSpin", "AppAddress3Start", Bound::Settings, Picker::None, ""},
        {5, "AppAddress3LengthSpin", "AppAddress3Length", Bound::Settings, Picker::None, ""},
        {5, "AppAddress4StartSpin", "AppAddress4Start", Bound::Settings, Picker::None, ""},
        {5, "AppAddress4LengthSpin", "AppAddress4Length", Bound::Settings, Picker::None, ""},
        {6, "AppCityStartSpin", "AppCityStart", Bound::Settings, Picker::None, ""},
        {6, "AppCityLengthSpin", "AppCityLength", Bound::Settings, Picker::None, ""},
        {6, "AppStateStartSpin", "AppStateStart", Bound::Settings, Picker::None, ""},
        {6, "AppStateLengthSpin", "AppStateLength", Bound::Settings, Picker::None, ""},
        {6, "AppZipStartSpin", "AppZipStart", Bound::Settings, Picker::None, ""},
        {6, "AppZipLengthSpin", "AppZipLength", Bound::Settings, Picker::None, ""},
        {6, "AppPurgeDateStartSpin", "AppPurgeDateStart", Bound::Settings, Picker::None, ""},
        {6, "AppPurgeDateLengthSpin", "AppPurgeDateLength", Bound::Settings, Picker::None, ""},
        {6, "AppVetPrefStartSpin", "AppVetPrefStart", Bound::Settings, Picker::None, ""},
        {6, "AppVetPrefLengthSpin", "AppVetPrefLength", Bound::Settings, Picker::None, ""},
        {6, "VetCodesEdit", "VetCodes", Bound::Settings, Picker::None, ""},
        {6, "AppDispDateStartSpin", "AppDispDateStart", Bound::Settings, Picker::None, ""},
        {6, "AppDispDateLengthSpin", "AppDispDateLength", Bound::Settings, Picker::None, ""},
        {6, "AppRIFStartSpin", "AppRIFStart", Bound::Settings, Picker::None, ""},
        {6, "AppRIFLengthSpin", "AppRIFLength", Bound::Settings, Picker::None, ""},
        {6, "AppRIFExpireStartSpin", "AppRIFExpireStart", Bound::Settings, Picker::None, ""},
        {6, "AppRIFExpireLengthSpin", "AppRIFExpireLength", Bound::Settings, Picker::None, ""},
        {6, "AppRIFCodesEdit", "AppRIFCodes", Bound::Settings, Picker::None, ""},
        {7, "ReqNumberStartSpin", "ReqNumberStart", Bound::Settings, Picker::None, ""},
        {7, "ReqNumberLengthSpin", "ReqNumberLength", Bound::Settings, Picker::None, ""},
        {7, "ReqContactStartSpin", "ReqContactStart", Bound::Settings, Picker::None, ""},
        {7, "ReqContactLengthSpin", "ReqContactLength", Bound::Settings, Picker::None, ""},
        {7, "ReqPostingIDStartSpin", "ReqPostingIDStart", Bound::Settings, Picker::None, ""},
        {7, "ReqPostingIDLengthSpin", "ReqPostingIDLength", Bound::Settings, Picker::None, ""},
        {7, "ReqPositionTitleStartSpin", "ReqPositionTitleStart", Bound::Settings, Picker::None, ""},
        {7, "ReqPositionTitleLengthSpin", "ReqPositionTitleLength", Bound::Settings, Picker::None, ""},
        {7, "ReqFTEStartSpin", "ReqFTEStart", Bound::Settings, Picker::None, ""},
        {7, "ReqFTELengthSpin", "ReqFTELength", Bound::Settings, Picker::None, ""},
        {7, "ReqJobCodeStartSpin", "ReqJobCodeStart", Bound::Settings, Picker::None, ""},
        {7, "ReqJobCodeLengthSpin", "ReqJobCodeLength", Bound::Settings, Picker::None, ""},
        {7, "ReqDepartmentStartSpin", "ReqDepartmentStart", Bound::Settings, Picker::None, ""},
        {7, "ReqDepartmentLengthSpin", "ReqDepartmentLength", Bound::Settings, Picker::None, ""},
        {7, "ReqPhoneStartSpin", "ReqPhoneStart", Bound::Settings, Picker::None, ""},
        {7, "ReqPhoneLengthSpin", "ReqPhoneLength", Bound::Settings, Picker::None, ""},
        {7, "ReqMailStartSpin", "ReqMailStart", Bound::Settings, Picker::None, ""},
        {7, "ReqMailLengthSpin", "ReqMailLength", Bound::Settings, Picker::None, ""},
        {8, "ReqEMailStartSpin", "ReqEMailStart", Bound::Settings, Picker::None, ""},
        {8, "ReqEMailLengthSpin", "ReqEMailLength", Bound::Settings, Picker::None, ""},
        {8, "ReqPostedStartSpin", "ReqPostedStart", Bound::Settings, Picker::None, ""},
        {8, "ReqPostedLengthSpin", "ReqPostedLength", Bound::Settings, Picker::None, ""},
        {9, "JobPostingIDEdit", "JobPostingID", Bound::JobPosting, Picker::None, ""},
        {9, "DescriptionEdit", "Description", Bound::JobPosting, Picker::None, ""},
        {9, "JobPostingSaveB", "", Bound::JobPosting, Picker::None, ""},
        {9, "JobPostingInsertB", "", Bound::JobPosting, Picker::None, ""},
        {9, "JobPostingDeleteB", "", Bound::JobPosting, Picker::None, ""},
        {10, "NotifyUserIDCombo", "UserID", Bound::Notify, Picker::None, ""},
        {10, "NotifyJobPostingIDCombo", "JobPostingID", Bound::Notify, Picker::None, ""},
        {10, "NotifySaveB", "", Bound::Notify, Picker::None, ""},
        {10, "NotifyInsertB", "", Bound::Notify, Picker::None, ""},
        {10, "NotifyDeleteB", "", Bound::Notify, Picker::None, ""},
        {11, "DefaultMessageToDepMemo", "DefaultMessageToDep", Bound::Settings, Picker::None, ""},
        {11, "DefaultContinueMessageMemo", "DefaultContinueMessage", Bound::Settings, Picker::None, ""},
        {11, "DefaultRIFDaysSpin", "DefaultRIFDays", Bound::Settings, Picker::None, ""},
        {11, "NotRehireDaysSpin", "NotRehireDays", Bound::Settings, Picker::None, ""},
        {11, "AppStartEdit", "AppStart", Bound::None, Picker::None, ""},
        {11, "ReqStartEdit", "ReqStart", Bound::None, Picker::None, ""},
        {11, "RIFColorSwatch", "RIFColor", Bound::None, Picker::None, ""},
        {11, "VetColorSwatch", "VetColor", Bound::None, Picker::None, ""},
        {11, "NotRehireColorSwatch", "NotRehireColor", Bound::None, Picker::None, ""},
        {11, "AutoProcessNotHireBox", "AutoProcessNotHire", Bound::Settings, Picker::None, ""},
        {11, "AllowNotRehireSendBox", "AllowNotRehireSend", Bound::Settings, Picker::None, ""},
    };
    // generalSettingsRules reads this same list, so a control left out of it has no entry in the
    // rule table.
    return controls;
}

// The binding decides the right for notify and job posting rows. Every other row takes the right
// that settingRight reports for its field.
SettingsRight controlRight(const SettingsControl& c)
{
    // Notify rows take SystemOrGeneral whatever their field, so the empty field of NotifySaveB,
    // NotifyInsertB and NotifyDeleteB is never looked up.
    if (c.bound == SettingsControl::Bound::Notify)
        return SettingsRight::SystemOrGeneral;
    // Job posting rows need System. This is checked before the field, so their buttons with an
    // empty field never reach settingRight.
    if (c.bound == SettingsControl::Bound::JobPosting)
        return SettingsRight::System;
    // Settings-bound rows and Bound::None rows both end up here. QLatin1String only wraps the
    // field text, which is a literal held in the static list.
    return settingRight(QLatin1String(c.field));
}

// Built once from generalSettingsControls, with one entry per listed control keyed by its object
// name. Each entry answers writable or not from the context's two flags.
const RuleTable<GeneralSettingsContext>& generalSettingsRules()
{
    // The immediately invoked lambda runs the loop inside the static's initialisation. The control
    // list is therefore converted once, on the first call, and later calls return the finished
    // table.
    static const RuleTable<GeneralSettingsContext> rules = [] {
        // Entries are collected first because the table is made in one step from the complete
        // list.
        QList<RuleTable<GeneralSettingsContext>::Entry> entries;
        // Rows are visited in list order, so entries follow the pages and the controls within
        // them.
        for (const SettingsControl& c : generalSettingsControls()) {
            // controlRight runs once here, when the table is built, not on each evaluation. Each
            // rule therefore holds the SettingsRight found at build time.
            const SettingsRight right = controlRight(c);
            // right is captured by value, so each rule keeps its own copy after the loop variable
            // is gone.
            entries.append({c.control, [right](const GeneralSettingsContext& x) {
                                // A fresh TSecurityData is made on each evaluation. Only the two
                                // flags below come from the context; every other member keeps the
                                // value a default-constructed one has.
                                TSecurityData rights;
                                rights.CanChangeSystem = x.canChangeSystem;
                                rights.CanChangeGeneral = x.canChangeGeneral;
                                // Every control of this window, buttons and pickers included, gets
                                // its state through writableIf; none gets an enabled or visible
                                // rule here.
                                return writableIf(holdsSettingsRight(rights, right));
                            }});
        }
        // This is the only place entries of this table are made, so the control list is its single
        // source.
        return RuleTable<GeneralSettingsContext>(entries);
    }();
    // The table does not change once built. The context's flags are read on each evaluation, so
    // changed rights take effect when the rules are applied again.
    return rules;
}

} // namespace mw
