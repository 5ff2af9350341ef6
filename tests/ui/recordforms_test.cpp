// The guard over every record form: each binding names a control the form has and a
// field its table has, and each name its rules give a state names a control of the
// form. A form is covered by adding it to the registry below.

#include "admin/admsettingsform.h"
#include "admin/generalsettingsform.h"
#include "admin/securityform.h"
#include "admin/userform.h"
#include "applicants/activityform.h"
#include "applicants/applicantform.h"
#include "applicants/applicantviewform.h"
#include "applicants/applistform.h"
#include "applicants/commentsform.h"
#include "applicants/jobreqfomr.h"
#include "applicants/newappsform.h"
#include "applicants/reviewnewform.h"
#include "forms/activityrules.h"
#include "forms/admsettingsrules.h"
#include "forms/applicantrules.h"
#include "forms/applistrules.h"
#include "forms/generalsettingsrules.h"
#include "forms/jobreqrules.h"
#include "forms/reviewrules.h"
#include "forms/securityrules.h"
#include "forms/userrules.h"
#include "recordtestform.h"
#include "ui_applicantform.h"
#include "widgets/formbinding.h"

#include "ui_activityform.h"
#include "ui_admsettingsform.h"
#include "ui_applicantviewform.h"
#include "ui_applistform.h"
#include "ui_commentsform.h"
#include "ui_generalsettingsform.h"
#include "ui_jobreqfomr.h"
#include "ui_newappsform.h"
#include "ui_reviewnewform.h"
#include "ui_securityform.h"
#include "ui_userform.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mw;

namespace {

// One row of the registry. Several rows can share one .ui and differ only in table and bindings,
// because one form can host more than one bound grid, and each pairing is checked on its own.
struct RecordFormEntry
{
    const char* form;
    // Called once per test run of the entry, so each check gets a fresh widget tree that the test
    // owns and drops at the end of its loop turn.
    std::function<std::unique_ptr<QWidget>()> make; // the form as its .ui builds it, bound to nothing
    TableId table;
    // The address of what the form class's bindings accessor returns; the entry does not own it.
    const BindingTable* bindings;
    // An empty list gives formFaults no rule names to check, so such an entry is checked on its
    // bindings alone.
    QStringList ruled; // the object names its rule table gives states to
};

// A form as its .ui builds it, with nothing bound.
template <class Form> std::unique_ptr<QWidget> fromUi()
{
    // setupUi creates every control as a child of the dialog, so the returned dialog owns them all
    // while the Ui struct, which only holds pointers to them, goes out of scope here.
    auto dialog = std::make_unique<QDialog>();
    Form ui;
    ui.setupUi(dialog.get());
    return dialog;
}

// Built on the first call only: a function-local static initialised by a lambda, which C++ runs
// once. Later calls return the same list.
const QList<RecordFormEntry>& registry()
{
    static const QList<RecordFormEntry> forms = [] {
        QList<RecordFormEntry> all = {
            {"RecordTestForm", [] { return std::make_unique<mwtest::RecordTestForm>(); }, TableId::Request,
             &mwtest::recordTestBindings(), mwtest::recordTestRules().names()},
            {"ActivityForm", fromUi<Ui::TActivityForm>, TableId::Application, &TActivityForm::bindings(),
             activityFormRules().names()},
            {"AppListForm", fromUi<Ui::TAppListForm>, TableId::Application, &TAppListForm::bindings(),
             appListRules().names()},
            {"AppListForm (requisition)",
             fromUi<Ui::TAppListForm>,
             TableId::Request,
             &TAppListForm::requisitionBindings(),
             {}},
            {"ApplicantViewForm", fromUi<Ui::TApplicantViewForm>, TableId::Applicant, &TApplicantViewForm::bindings(),
             applicantViewRules().names()},
            {"ApplicantForm",
             [] {
                 auto form = std::make_unique<QWidget>();
                 Ui::TApplicantForm().setupUi(form.get());
                 return form;
             },
             TableId::Applicant, &TApplicantForm::bindings(), applicantFormRules().names()},
            {"JobReqFomr",
             [] {
                 auto form = std::make_unique<QWidget>();
                 Ui::TJobReqFomr().setupUi(form.get());
                 return form;
             },
             TableId::Request, &TJobReqFomr::bindings(), jobReqFormRules().names()},
            {"NewAppsForm", fromUi<Ui::TNewAppsForm>, TableId::Application, &TNewAppsForm::bindings(),
             newAppsFormRules().names()},
            {"UserForm", fromUi<Ui::TUserForm>, TableId::UserSet, &TUserForm::bindings(), userFormRules().names()},
            {"CommentsForm", fromUi<Ui::TCommentsForm>, TableId::Application, &TCommentsForm::bindings(), {}},
            {"AdmSettingsForm", fromUi<Ui::TAdmSettingsForm>, TableId::UserSet, &TAdmSettingsForm::bindings(),
             admSettingsRules().names()},
            {"AdmSettingsForm (restrict list)",
             fromUi<Ui::TAdmSettingsForm>,
             TableId::Restrict,
             &TAdmSettingsForm::restrictBindings(),
             {}},
            {"AdmSettingsForm (notify list)",
             fromUi<Ui::TAdmSettingsForm>,
             TableId::Notify,
             &TAdmSettingsForm::notifyBindings(),
             {}},
            {"ReviewNewForm", fromUi<Ui::TReviewNewForm>, TableId::Application, &TReviewNewForm::bindings(),
             reviewNewFormRules().names()},
            {"SecurityForm", fromUi<Ui::TSecurityForm>, TableId::Security, &TSecurityForm::bindings(),
             securityFormRules().names()},
            {"GeneralSettingsForm (job posting groups)", fromUi<Ui::TGeneralSettingsForm>, TableId::JobPosting,
             &TGeneralSettingsForm::jobPostingBindings(), generalSettingsRules().names()},
            {"GeneralSettingsForm (notify list)",
             fromUi<Ui::TGeneralSettingsForm>,
             TableId::Notify,
             &TGeneralSettingsForm::notifyBindings(),
             {}},
        };
        // Each page of the general settings, a host of its own over the settings.
        for (int page = 0; page < static_cast<int>(generalSettingsPages().size()); ++page)
            if (!TGeneralSettingsForm::bindings(page).isEmpty())
                all.append({"GeneralSettingsForm (a page)",
                            fromUi<Ui::TGeneralSettingsForm>,
                            TableId::Settings,
                            &TGeneralSettingsForm::bindings(page),
                            {}});
        // all now holds the fixed rows plus one row per general settings page whose bindings are
        // not empty. A page with no bindings adds no row, so it is never checked.
        return all;
    }();
    return forms;
}

} // namespace

// Each entry gets its own freshly built form, checked against the schema of its table;
// SCOPED_TRACE names the entry, and every fault message goes into the failure output, one per
// line.
TEST(RecordForms, EveryBindingAndRuleNamesWhatTheFormAndItsTableHave)
{
    for (const RecordFormEntry& e : registry()) {
        SCOPED_TRACE(e.form);
        const std::unique_ptr<QWidget> form = e.make();
        // One message per mismatch found; an empty list means every binding and every ruled name
        // of the entry is satisfied.
        const QStringList faults = formFaults(form.get(), Schema::table(e.table), *e.bindings, e.ruled);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// Checks the guard itself by breaking a known-good table on purpose: two bad binding rows are
// appended, and one of the two rule names passed is not a control of the form.
TEST(RecordForms, TheGuardSeesAFormThatDriftedFromItsTables)
{
    mwtest::RecordTestForm form;
    BindingTable drifted = mwtest::recordTestBindings();
    // RenamedEdit is no control of the test form, and Title is no field of the request table. The
    // index checks below expect faults in this order: binding rows in their order first, then rule
    // names.
    drifted << BindingRow{"RenamedEdit", "PositionTitle"} << BindingRow{"PositionTitleEdit", "Title"};
    const QStringList faults = formFaults(&form, Schema::table(TableId::Request), drifted,
                                          {QStringLiteral("SaveB"), QStringLiteral("DeleteB")});
    // Exactly three means the untouched bindings and SaveB raise none, so each fault comes from
    // one planted error.
    ASSERT_EQ(faults.size(), 3) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults[0].contains(QStringLiteral("RenamedEdit")));
    EXPECT_TRUE(faults[1].contains(QStringLiteral("'Title'")));
    EXPECT_TRUE(faults[2].contains(QStringLiteral("DeleteB")));
}

namespace {

// A control's access key (lower case) and its caption without "&" and ":".
struct AccessKey
{
    // Lower-cased, so &A and &a count as the same Alt key.
    QChar key;
    QString caption;
    bool acts; // pressing it acts (a button or a check box), not only moves the focus
};

// Buttons (which include check boxes) count as acting; labels and tab captions only move focus.
// Only the first '&' is read: "Last &Name:" gives key 'n' and caption "Last Name"; "&Approve"
// gives 'a' and "Approve".
QList<AccessKey> accessKeys(const QWidget* form)
{
    QList<AccessKey> keys;
    auto add = [&keys](QString text, bool acts) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        // No '&', or a '&' as the last character, means no access key, and nothing is added.
        if (at < 0 || at + 1 >= text.size())
            return;
        const QChar key = text.at(at + 1).toLower();
        // Every '&' is removed from the caption, not only the one that marked the key.
        text.remove(QLatin1Char('&'));
        // The colon is cut before trimming, so it goes only when it is the very last character.
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        keys << AccessKey{key, text.trimmed(), acts};
    };
    for (const QAbstractButton* b : form->findChildren<QAbstractButton*>())
        add(b->text(), true);
    for (const QLabel* l : form->findChildren<QLabel*>())
        add(l->text(), false);
    for (const QTabWidget* t : form->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            add(t->tabText(i), false);
    return keys;
}

} // namespace

// Alt and a letter does one thing in a window, and a command's letter means that
// command in every window that works on applications: Alt+A approves one
// application wherever it is pressed, never every application of a list.
TEST(RecordForms, EachAccessKeyHasOneMeaning)
{
    // applicationWindow marks the windows whose acting keys must agree with one another; the
    // requisition and applicant forms are checked only for clashes within themselves.
    const struct
    {
        const char* form;
        std::function<std::unique_ptr<QWidget>()> make;
        bool applicationWindow;
    } forms[] = {
        {"AppListForm", fromUi<Ui::TAppListForm>, true},
        {"NewAppsForm", fromUi<Ui::TNewAppsForm>, true},
        {"ReviewNewForm", fromUi<Ui::TReviewNewForm>, true},
        {"ActivityForm", fromUi<Ui::TActivityForm>, true},
        {"JobReqFomr",
         [] {
             auto form = std::make_unique<QWidget>();
             Ui::TJobReqFomr().setupUi(form.get());
             return form;
         },
         false},
        {"ApplicantForm",
         [] {
             auto form = std::make_unique<QWidget>();
             Ui::TApplicantForm().setupUi(form.get());
             return form;
         },
         false},
    };
    // Each key maps to the caption of the first acting control that used it in any application
    // window; every later window must give that key the same caption.
    QHash<QChar, QString> commands; // across the application windows
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        const std::unique_ptr<QWidget> form = f.make();
        QHash<QChar, QString> inWindow;
        // Within one window, a repeat fails whatever kinds of control are involved: a label's key
        // clashes with a button's.
        for (const AccessKey& k : accessKeys(form.get())) {
            EXPECT_FALSE(inWindow.contains(k.key))
                << "Alt+" << QString(k.key).toStdString() << ": " << inWindow.value(k.key).toStdString() << " and "
                << k.caption.toStdString();
            // insert replaces the earlier caption, so a third use of a key is reported against the
            // second one.
            inWindow.insert(k.key, k.caption);
            // Labels, tabs and every key of the non-application windows stay out of the
            // cross-window map.
            if (!f.applicationWindow || !k.acts)
                continue;
            const auto known = commands.constFind(k.key);
            if (known == commands.cend())
                commands.insert(k.key, k.caption);
            else
                EXPECT_EQ(*known, k.caption) << "Alt+" << QString(k.key).toStdString();
        }
    }
    // value() gives an empty string when no application window has an acting 'a', so a missing
    // Approve key fails here too.
    EXPECT_EQ(commands.value(QLatin1Char('a')), QStringLiteral("Approve"));
}
