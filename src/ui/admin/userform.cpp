#include "admin/userform.h"

#include "ui_userform.h"

#include "access/usersettings.h"
#include "common/helpsystem.h"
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
    m_data.UserIDFilter = user;
    m_data.ListUserFilter = user;
    m_data.UserSettingsTable.setFiltered(true);
    m_data.NotifyTable.setFiltered(true);
    m_data.RestrictTable.setFiltered(true);

    m_binding = new FormBinding(this, m_data.UserSettingsTable, bindings(), errorSinkFor(talk), &m_data);
    installEventFilter(this); // after the binding's: sees the window's events first
    const QString caption = QStringLiteral("Job Posting ID's");
    bindTableView(m_ui->NotifyGrid,
                  new TableModel(&m_data.NotifyTable, {GridColumn(QStringLiteral("Description"), caption, 240)}, this),
                  errorSinkFor(talk));
    bindTableView(
        m_ui->RestrictGrid,
        new TableModel(&m_data.RestrictTable, {GridColumn(QStringLiteral("Description"), caption, 240)}, this),
        errorSinkFor(talk));
    help.attachWithButton(this, m_ui->buttonsLayout, 1210);
    connect(m_ui->OKB, &QPushButton::clicked, this, &TUserForm::OKBClick);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &TUserForm::CancelBClick);
    FormActivate();
}

TUserForm::~TUserForm()
{
    m_data.UserSettingsTable.setFiltered(false);
    m_data.NotifyTable.setFiltered(false);
    m_data.RestrictTable.setFiltered(false);
}

void TUserForm::FormActivate()
{
    m_ui->SecurityEdit->setText(m_data.SecurityData.Security);
    m_ui->MainUserEdit->setText(yesNo(m_data.LoginData.MainUser));
    m_ui->NotifyAllEdit->setText(yesNo(m_data.LoginData.NotifyAll));
    applyControlStates(this, userFormRules().states({m_data.LoginData.Restricted}));
}

bool TUserForm::eventFilter(QObject* watched, QEvent* event)
{
    if (m_refusing && watched == this && event->type() == QEvent::WindowDeactivate)
        return true;
    if (watched == this && event->type() == QEvent::Close)
        m_binding->cancel(); // the close box drops the edit, as Cancel does
    return QDialog::eventFilter(watched, event);
}

void TUserForm::OKBClick()
{
    m_refusing = true;
    const bool accepted = setNewPassword(m_data.UserSettingsTable, m_ui->NewPasswordEdit->text(),
                                         m_ui->VerifyPasswordEdit->text(), m_talk);
    m_refusing = false;
    if (!accepted)
        return;
    if (!m_data.UserSettingsTable.isEmpty())
        m_data.UserSettingsTable.edit();
    if (m_binding->post())
        accept();
}

void TUserForm::CancelBClick() { reject(); }

void TUserForm::reject()
{
    m_binding->cancel();
    QDialog::reject();
}

} // namespace mw
