/*
 * Edits the logged-on user's own row of the user settings table in a record form, with grids for
 * his notify and restrict entries. The constructor puts his identifier into both filter values and
 * then switches the three tables' filters on; the destructor switches all three off. Labels that
 * are not bound to fields are filled by the refresh step from the login and security data. OK
 * stores a new password first and saves the record only when that succeeds.
 */
#include "admin/userform.h"

#include "ui_userform.h"

#include "access/usersettings.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "forms/userrules.h"
#include "shared/usertalk.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"

#include <QEvent>

namespace mw {

const BindingTable& TUserForm::bindings()
{
    static const BindingTable rows = {
        {"UserIDEdit", "UserID", readOnly()},
        {"UserNameEdit", "UserName", readOnly()},
        {"EMailAddressEdit", "EMailAddress"},
        {"PhoneEdit", "Phone"},
        {"FAXEdit", "FAX"},
        {"ForwardJobToEdit", "ForwardJobTo"},
        {"JobPostingIDEdit", "JobPostingID", readOnly()},
    };
    return rows;
}

TUserForm::TUserForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TUserForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);
    const QString user = m_data.LoginData.UserID;
    // The same identifier feeds both filter values, and the filters are switched on only after
    // both are set.
    m_data.UserIDFilter = user;
    m_data.ListUserFilter = user;
    m_data.UserSettingsTable.setFiltered(true);
    m_data.NotifyTable.setFiltered(true);
    m_data.RestrictTable.setFiltered(true);

    m_record = new RecordForm(RecordFormSetup(this, m_data.UserSettingsTable, bindings())
                                  .withRules([this] { return userFormRules().states({m_data.LoginData.Restricted}); })
                                  .withRefresh([this] {
                                      // These labels are bound to no field, so each refresh writes
                                      // them from the profile and login flags.
                                      m_ui->SecurityEdit->setText(m_data.SecurityData.Security);
                                      m_ui->MainUserEdit->setText(yesNo(m_data.LoginData.MainUser));
                                      m_ui->NotifyAllEdit->setText(yesNo(m_data.LoginData.NotifyAll));
                                  })
                                  .withHelp(1210, m_ui->buttonsLayout),
                              recordFormServices(m_data, talk, help, this));
    // Both grids show only the Description column under the same caption.
    const QString caption = QStringLiteral("Job Posting ID's");
    bindTableView(m_ui->NotifyGrid,
                  new TableModel(&m_data.NotifyTable, {GridColumn(QStringLiteral("Description"), caption, 240)}, this),
                  errorSinkFor(talk));
    bindTableView(
        m_ui->RestrictGrid,
        new TableModel(&m_data.RestrictTable, {GridColumn(QStringLiteral("Description"), caption, 240)}, this),
        errorSinkFor(talk));
    connect(m_ui->OKB, &QPushButton::clicked, this, &TUserForm::OKBClick);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &QDialog::reject);
    FormActivate();
}

TUserForm::~TUserForm()
{
    // The filters are switched off whatever their state was before the window opened.
    m_data.UserSettingsTable.setFiltered(false);
    m_data.NotifyTable.setFiltered(false);
    m_data.RestrictTable.setFiltered(false);
}

void TUserForm::FormActivate() { m_record->activate(); }

void TUserForm::OKBClick()
{
    // If setNewPassword returns false, the method stops here: nothing is saved and the dialog
    // stays open.
    if (!setNewPassword(m_data.UserSettingsTable, m_ui->NewPasswordEdit->text(), m_ui->VerifyPasswordEdit->text(),
                        m_talk))
        return;
    // The dialog closes only on a successful save; a failed save leaves it open with the edit in
    // place.
    if (m_record->save())
        accept();
}

} // namespace mw
