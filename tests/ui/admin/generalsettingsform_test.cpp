// The General settings window on both backends, as its users use it: the twelve
// pages in order with their captions; every control enabled by the right its field
// needs; OK stores what was typed, chosen and picked (a folder without a trailing
// separator, a colour from a double-click on its swatch) and the start numbers;
// Cancel stores nothing; the passwords are never shown and Clear removes one.

#include "admin/generalsettingsform.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "findchild.h"
#include "forms/generalsettingsrules.h"
#include "formtyping.h"
#include "scriptedtalk.h"
#include "shell/mainform.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace mw;
using mwtest::child;

namespace {

// Fixture for the General settings tests, run once per backend. It stores both passwords and a
// subject, and sets the start numbers AppStart 500 and ReqStart 200; ReadSettings and refresh make
// the form open on these values.
class GeneralSettingsFormTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Stops when the base SetUp skipped this backend or failed fatally, since the updates
        // below would only fail again.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral("UPDATE settings SET SMTPPassword = 'mailsecret', FTPPassword = 'ftpsecret', "
                           "SubjectSend = 'Applications'"));
        sql(QStringLiteral("UPDATE id_counters SET AppStart = 500, ReqStart = 200"));
        data->ReadSettings();
        data->SettingsTable.refresh();
    }
    std::unique_ptr<TGeneralSettingsForm> makeForm()
    {
        // A fresh form per test, shown so enabled states and clicks behave as they do for a user.
        auto form = std::make_unique<TGeneralSettingsForm>(*data, talk, help);
        form->show();
        return form;
    }
    QVariant setting(const char* field)
    {
        // Reads the column straight from the database, not from the form, so only what was stored
        // is seen.
        return scalar(QStringLiteral("SELECT %1 FROM settings").arg(QLatin1String(field)));
    }
    // The colour swatches respond to a double-click; a single click is shown below to do nothing.
    void doubleClick(QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton); }

    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
};

TEST_P(GeneralSettingsFormTest, TwelvePagesInOrderWithTheirTexts)
{
    auto form = makeForm();
    auto* pages = child<QTabWidget>(form.get(), "SettingsPages");
    // ASSERT rather than EXPECT, because the caption loop below depends on the page count.
    ASSERT_EQ(pages->count(), 12);
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    // Captions are compared exactly, character for character, in tab order.
    EXPECT_EQ(captions, (QStringList{"E-Mail Settings", "General", "Import", "FTP", "HTTP", "Applicant Data 1",
                                     "Applicant Data 2", "Requisition Data 1", "Requisition Data 2", "Job Posting ID's",
                                     "Notify List", "Defaut Settings"}));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("General settings"));
    // Label texts, spacing included, are compared exactly as the form sets them.
    const struct
    {
        const char* label;
        const char* text;
    } texts[] = {{"AppRIFLengthSpinLabel", "RIF Length"},
                 {"ReqFTEStartSpinLabel", "FTE Start"},
                 {"ReqPositionTitleLengthSpinLabel", "Position title Length:"},
                 {"HTTPIndexNameEditLabel", "Default  Index Name:"},
                 {"ImportFileNameEditLabel", "All Data :"}};
    for (const auto& t : texts) {
        EXPECT_EQ(child<QLabel>(form.get(), t.label)->text(), QLatin1String(t.text));
    }
}

// Every field of the settings record has its control on some page.
TEST_P(GeneralSettingsFormTest, EverySettingHasAControl)
{
    QSet<QString> edited;
    // Collects the fields whose controls are bound to the settings record or to no dataset; the
    // test needs no form.
    for (const SettingsControl& c : generalSettingsControls())
        if (c.bound == SettingsControl::Bound::Settings || c.bound == SettingsControl::Bound::None)
            edited << QLatin1String(c.field);
    // Every column of the settings table must appear among them, so a column added without a
    // control fails here.
    for (const FieldDef& f : data->SettingsTable.def().fields)
        EXPECT_TRUE(edited.contains(f.name)) << f.name.toStdString();
}

TEST_P(GeneralSettingsFormTest, EveryControlFollowsTheRightOfItsField)
{
    // A record in each list: a list's controls are greyed while it has none.
    sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES ('HEALTH', 'Health')"));
    // The notify and job-posting rows keep those lists' controls from being greyed for want of a
    // record, so only the rights decide their enabled state.
    sql(QStringLiteral("INSERT INTO notify_list (UserID, JobPostingID) VALUES ('SUPERVISOR', 'HEALTH')"));
    const struct
    {
        // Two users: one with only the system right, one with only the general right.
        bool system, general;
    } users[] = {{true, false}, {false, true}};
    for (const auto& u : users) {
        SCOPED_TRACE(testing::Message() << "system " << u.system << " general " << u.general);
        data->SecurityData.CanChangeSystem = u.system;
        data->SecurityData.CanChangeGeneral = u.general;
        // The rights are set before the form is built, so each pass checks the enabled states as
        // the new form opens with them.
        auto form = makeForm();
        for (const SettingsControl& c : generalSettingsControls()) {
            // The system right enables every control; without it, only controls whose right is
            // SystemOrGeneral may be enabled.
            const bool allowed = u.system || controlRight(c) == SettingsRight::SystemOrGeneral;
            EXPECT_EQ(child<QWidget>(form.get(), c.control)->isEnabled(), allowed) << c.control;
        }
        // Without the system right a double-click on a swatch opens nothing.
        bool asked = false;
        // The stub returns red so a colour would be picked if it were called; asked records
        // whether the form called it.
        form->chooseColour = [&](QWidget*, const QColor&) {
            asked = true;
            return QColor(Qt::red);
        };
        // Index 11 is the twelfth page, "Defaut Settings", which holds the colour swatches.
        child<QTabWidget>(form.get(), "SettingsPages")->setCurrentIndex(11);
        doubleClick(child<QFrame>(form.get(), "RIFColorSwatch"));
        // The chooser must be called exactly when the user holds the system right.
        EXPECT_EQ(asked, u.system);
    }
}

TEST_P(GeneralSettingsFormTest, OKStoresWhatWasTypedChosenAndPicked)
{
    auto form = makeForm();
    auto* pages = child<QTabWidget>(form.get(), "SettingsPages");
    mwtest::typeInto(child<QLineEdit>(form.get(), "SubjectSendEdit"), QStringLiteral("New applications"));
    // The stub checks the caption and starting folder, which is the current directory when none is
    // set. It returns a path with a trailing separator to test its removal.
    form->chooseFolder = [](QWidget*, const QString& caption, const QString& start) {
        EXPECT_EQ(caption, QStringLiteral("Location Where Applications Are"));
        EXPECT_EQ(start, QDir::currentPath()) << "no folder set: the current one";
        return QStringLiteral("/srv/scans/");
    };
    child<QPushButton>(form.get(), "FileLocationB")->click();
    pages->setCurrentIndex(11);
    // Red 0x11, green 0x22, blue 0x33; stored as 0x332211, red in the low byte and blue in the
    // high byte.
    form->chooseColour = [](QWidget*, const QColor&) { return QColor(0x11, 0x22, 0x33); };
    QTest::mouseClick(child<QFrame>(form.get(), "VetColorSwatch"), Qt::LeftButton); // a single click does nothing
    doubleClick(child<QFrame>(form.get(), "VetColorSwatch"));
    // Only ReqStart is typed; AppStart must keep 500.
    mwtest::typeInto(child<QLineEdit>(form.get(), "ReqStartEdit"), QStringLiteral("300"));
    for (const char* password : {"SMTPPasswordEdit", "FTPPasswordEdit"})
        EXPECT_TRUE(child<QLineEdit>(form.get(), password)->text().isEmpty()) << password;
    // The SMTP field is left empty, which keeps the stored secret; the FTP one is cleared, which
    // must store an empty value.
    child<QPushButton>(form.get(), "FTPPasswordClearB")->click();
    child<QPushButton>(form.get(), "OKB")->click();

    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(setting("SubjectSend").toString(), QStringLiteral("New applications"));
    // "/srv/scans/" from the chooser is stored without its trailing separator.
    EXPECT_EQ(setting("FileLocation").toString(), QStringLiteral("/srv/scans"));
    EXPECT_EQ(setting("VetColor").toInt(), 0x332211) << "kept blue-green-red";
    EXPECT_EQ(scalar(QStringLiteral("SELECT ReqStart FROM id_counters")).toInt(), 300);
    EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), 500);
    EXPECT_EQ(setting("SMTPPassword").toString(), QStringLiteral("mailsecret")) << "empty keeps";
    EXPECT_TRUE(setting("FTPPassword").toString().isEmpty()) << "Clear removes";
}

TEST_P(GeneralSettingsFormTest, GroupsAreInsertedSavedAndDeletedAfterTheQuestion)
{
    auto form = makeForm();
    // Page 9 is "Job Posting ID's".
    child<QTabWidget>(form.get(), "SettingsPages")->setCurrentIndex(9);
    child<QPushButton>(form.get(), "JobPostingInsertB")->click();
    mwtest::typeInto(child<QLineEdit>(form.get(), "JobPostingIDEdit"), QStringLiteral("PARKS"));
    mwtest::typeInto(child<QLineEdit>(form.get(), "DescriptionEdit"), QStringLiteral("Parks"));
    child<QPushButton>(form.get(), "JobPostingSaveB")->click();
    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Description FROM job_postings WHERE JobPostingID = 'PARKS'")).toString(),
              QStringLiteral("Parks"));

    // Scripts a No for the next question; the delete must ask exactly one question and, on No,
    // leave PARKS as the only row.
    talk.answer({false});
    child<QPushButton>(form.get(), "JobPostingDeleteB")->click();
    EXPECT_EQ(talk.questions(), QStringList{QStringLiteral("Are You Sure You Want To Delete This Job Posting ID?")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM job_postings")).toInt(), 1) << "No keeps it";
    // A Yes then deletes it, leaving the table empty.
    talk.answer({true});
    child<QPushButton>(form.get(), "JobPostingDeleteB")->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM job_postings")).toInt(), 0);
}

TEST_P(GeneralSettingsFormTest, CancelStoresNothing)
{
    // The stored colour is read first, so the comparison after Cancel does not depend on the
    // default.
    const int colour = setting("RIFColor").toInt();
    auto form = makeForm();
    mwtest::typeInto(child<QLineEdit>(form.get(), "SubjectSendEdit"), QStringLiteral("Not kept"));
    form->chooseColour = [](QWidget*, const QColor&) { return QColor(Qt::red); };
    child<QTabWidget>(form.get(), "SettingsPages")->setCurrentIndex(11);
    doubleClick(child<QFrame>(form.get(), "RIFColorSwatch"));
    mwtest::typeInto(child<QLineEdit>(form.get(), "AppStartEdit"), QStringLiteral("9"));
    // A typed subject, a picked colour and a typed start number must all be dropped by Cancel.
    child<QPushButton>(form.get(), "CancelB")->click();
    EXPECT_EQ(setting("SubjectSend").toString(), QStringLiteral("Applications"));
    EXPECT_EQ(setting("RIFColor").toInt(), colour);
    EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), 500);
}

// A chooser, cancelled or not, the Help button's window: nothing is stored before OK.
TEST_P(GeneralSettingsFormTest, NothingIsStoredBeforeOKWhateverTakesTheFocus)
{
    auto form = makeForm();
    // Page 1 is "General", which holds the exempt-files field and its chooser button.
    child<QTabWidget>(form.get(), "SettingsPages")->setCurrentIndex(1);
    int asked = 0;
    form->chooseFolder = [&asked](QWidget* owner, const QString&, const QString&) {
        // A real window of its own takes the focus, and is cancelled.
        QDialog chooser(owner);
        // The stub's dialog takes the focus away from the form, and its empty return counts as
        // cancelling.
        chooser.show();
        chooser.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&chooser));
        ++asked;
        return QString();
    };
    auto* exempt = child<QLineEdit>(form.get(), "ExemptFilesEdit");
    exempt->setFocus();
    // The text is typed key by key, as a user would.
    QTest::keyClicks(exempt, QStringLiteral("/srv/exempt"));
    child<QPushButton>(form.get(), "ExemptFilesB")->click();
    EXPECT_EQ(asked, 1);
    // The form takes the focus back after the chooser, which must not make it store what was
    // typed.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // NULL or empty both count as unset, since neither is the typed path.
    EXPECT_TRUE(setting("ExemptFiles").isNull() || setting("ExemptFiles").toString().isEmpty());
    EXPECT_EQ(exempt->text(), QStringLiteral("/srv/exempt")) << "what was typed stays on screen";
    // Escape rejects the dialog, and the typed path must still not be stored.
    QTest::keyClick(exempt, Qt::Key_Escape);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(setting("ExemptFiles").isNull() || setting("ExemptFiles").toString().isEmpty());
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
}

// A user with the right to the General page only, on a database whose colours were
// never set: OK stores his change, and no colour he did not choose.
TEST_P(GeneralSettingsFormTest, ASwatchLeftAloneIsNotStored)
{
    // A new database has default colours; they are set to NULL and reread, so the form opens on a
    // database where they were never set.
    EXPECT_EQ(setting("VetColor").toInt(), 0xFFFF00) << "a new database has its colours";
    EXPECT_EQ(setting("RIFColor").toInt(), 0x00FF00);
    EXPECT_EQ(setting("NotRehireColor").toInt(), 0x0000FF);
    sql(QStringLiteral("UPDATE settings SET VetColor = NULL, RIFColor = NULL, NotRehireColor = NULL"));
    data->ReadSettings();
    data->SettingsTable.refresh();
    // With the general right only, the swatches are not his to change, and OK must keep the
    // colours NULL while storing FileExt.
    data->SecurityData.CanChangeSystem = false;
    data->SecurityData.CanChangeGeneral = true;
    auto form = makeForm();
    child<QTabWidget>(form.get(), "SettingsPages")->setCurrentIndex(1);
    mwtest::typeInto(child<QLineEdit>(form.get(), "FileExtEdit"), QStringLiteral("tif"));
    child<QPushButton>(form.get(), "OKB")->click();
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(setting("FileExt").toString(), QStringLiteral("tif"));
    for (const char* colour : {"VetColor", "RIFColor", "NotRehireColor"})
        EXPECT_TRUE(setting(colour).isNull()) << colour;
}

TEST_P(GeneralSettingsFormTest, TheMainWindowOpensItAndReadsTheSettingsAgain)
{
    TMainForm main(*data, help, talk);
    QStringList dialogs;
    // Runs the form as a user would: open page 1, toggle AllowLoginBox, press OK, and return the
    // dialog's result to the main window.
    main.showModal = [&](QDialog& dialog) {
        dialogs << dialog.objectName();
        auto* deny = child<QCheckBox>(&dialog, "AllowLoginBox");
        child<QTabWidget>(&dialog, "SettingsPages")->setCurrentIndex(1);
        deny->click();
        child<QPushButton>(&dialog, "OKB")->click();
        return dialog.result();
    };
    child<QAction>(&main, "SettingsGeneral1")->trigger();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("GeneralSettingsForm")});
    // The main window is expected to reread the settings after OK, so the toggled flag shows in
    // SystemInfo.
    EXPECT_TRUE(data->SystemInfo.AllowLogin) << "read again after OK: logins are now denied";
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
}

MW_INSTANTIATE_BACKENDS(GeneralSettingsFormTest);

} // namespace
