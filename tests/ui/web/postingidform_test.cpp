// The group picker of Process > Reload Web Site For Posting ID: the groups the
// logged-on user may see, "Load Web" only once one is chosen, and its help.

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "findchild.h"
#include "web/getpostingidform.h"
#include "widgethelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace mw;
using mwtest::child;
using mwtest::copyHelpFile;
using mwtest::itemsOf;
using mwtest::strings;

// Three job posting groups. BOB is restricted to two of them and CAL to none; ANN is
// not restricted (her row in the list counts for nothing).
class PostingIDFormTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The three Restricted flags bind in order to the placeholders: ANN false, BOB and CAL
        // true. CAL gets no rows in restrict_list, so he is restricted to nothing.
        sql(QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID, Restricted) VALUES "
                           "('ANN', 'Ann Archer', 1, ?), ('BOB', 'Bob Baker', 1, ?), ('CAL', 'Cal Cole', 1, ?)"),
            {false, true, true});
        sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES ('PARKS', 'Parks'), "
                           "('NUR', 'Nursing'), ('IT', 'Information Technology')"));
        // ANN's NUR row checks that the list is ignored for an unrestricted user. She is still
        // offered all three groups, not just Nursing.
        sql(QStringLiteral("INSERT INTO restrict_list (UserID, JobPostingID) VALUES ('BOB', 'PARKS'), ('BOB', 'IT'), "
                           "('ANN', 'NUR')"));
    }
};

MW_INSTANTIATE_BACKENDS(PostingIDFormTest);

// Each case logs on, builds a fresh form and checks the list. Groups are listed by description in
// alphabetical order. Where a choice is given, the case also checks that Load Web returns the
// group's key.
TEST_P(PostingIDFormTest, OffersTheGroupsTheUserMaySee)
{
    HelpSystem help{QString()};
    const struct
    {
        const char* user;
        QStringList listed;
        const char* choice; // null: nothing to choose
        const char* id;
    } cases[] = {
        {"ANN", strings({"Information Technology", "Nursing", "Parks"}), "Nursing", "NUR"},
        {"BOB", strings({"Information Technology", "Parks"}), "Parks", "PARKS"},
        {"CAL", {}, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Logging on comes before the form is built, so each form is created while that case's
        // user is the logged-on one.
        ASSERT_TRUE(data->CheckUser(QLatin1String(c.user), QString(), true));
        TGetPostingIDForm form(*data, help);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Get Positng ID"));
        form.show();
        auto* box = child<QComboBox>(&form, "PostingCombo");
        EXPECT_EQ(itemsOf(box), c.listed);
        auto* load = child<QPushButton>(&form, "LoadWebBtn");
        // An empty selection must keep Load Web disabled, so a dialog with nothing chosen cannot
        // be accepted.
        EXPECT_FALSE(load->isEnabled()) << "enabled before a group was chosen";
        EXPECT_EQ(form.chosenGroup(), QString());
        // CAL may see no group, so there is nothing to choose and the steps that accept the dialog
        // are skipped.
        if (!c.choice)
            continue;
        // The row is found by its description, but the form reports the group's key, e.g. "Parks"
        // gives "PARKS".
        box->setCurrentIndex(box->findText(QLatin1String(c.choice)));
        ASSERT_TRUE(load->isEnabled());
        QTest::mouseClick(load, Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.chosenGroup(), QLatin1String(c.id));
    }
}

TEST_P(PostingIDFormTest, TheHelpButtonOnlyWithTheHelpFileOpensItsSection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(copyHelpFile(dir.path()));
    // First without a help file, then with one copied into a temporary directory.
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        // An empty path gives a help system with no file. The form then leaves out the Help button
        // entirely rather than disabling it.
        HelpSystem help(withFile ? HelpSystem::locate(dir.path()) : QString());
        TGetPostingIDForm form(*data, help);
        form.show();
        if (!withFile) {
            EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("HelpBtn")), nullptr);
            continue;
        }
        auto* button = child<QPushButton>(&form, "HelpBtn");
        EXPECT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NE(help.viewer(), nullptr);
        // Clicking Help must open the viewer at this window's section, which is the URL fragment
        // of the browser's source.
        EXPECT_EQ(child<QTextBrowser>(help.viewer(), "Browser")->source().fragment(), QStringLiteral("4655"))
            << "the help file has no section for the window";
    }
}
