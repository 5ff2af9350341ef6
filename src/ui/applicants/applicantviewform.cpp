/*
 * Builds the display-only applicant view. A static binding table maps each widget to an
 * applicant-table field. The constructor hands that table, the bindings, the view rules and help
 * topic 2130 to a RecordForm, which keeps the widgets on the applicant table's current record. The
 * rules are applied once, at construction. Close rejects the dialog.
 */
#include "applicants/applicantviewform.h"

#include "ui_applicantviewform.h"

#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "forms/activityrules.h"

namespace mw {

const BindingTable& TApplicantViewForm::bindings()
{
    // Built once, on the first call, by an immediately invoked lambda; later calls return the same
    // table. Every row but ModifiedByCombo is marked readOnly().
    static const BindingTable rows = [] {
        return BindingTable{
            {"NameEdit", "Name", readOnly()},
            {"ApplicantIDEdit", "ApplicantID", readOnly()},
            {"Address1Edit", "Address1", readOnly()},
            {"Address2Edit", "Address2", readOnly()},
            {"Address3Edit", "Address3", readOnly()},
            {"CityEdit", "City", readOnly()},
            {"ZipEdit", "Zip", readOnly()},
            {"PhoneEdit", "Phone", readOnly()},
            {"SocEdit", "Soc", readOnly()},
            {"PurgeDate", "PurgeDate", readOnly()},
            {"DateLoaded", "DateLoaded", readOnly()},
            {"RIFExpires", "RIFExpires", readOnly()},
            {"NotRehireExpires", "NotRehireExpires", readOnly()},
            {"CommentsMemo", "Comments", readOnly()},
            {"ScannedBox", "Scanned", readOnly()},
            {"DoNotPurgeBox", "DoNotPurge", readOnly()},
            {"VeteranBox", "VeteranPreference", readOnly()},
            {"RIFBox", "RIF", readOnly()},
            {"NotRehireBox", "NotRehire", readOnly()},
            {"ModifiedByCombo", "ModifiedBy", userNameShown()},
            {"ModifiedDate", "ModifiedDate", readOnly()},
        };
    }();
    return rows;
}

TApplicantViewForm::TApplicantViewForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TApplicantViewForm>())
{
    m_ui->setupUi(this);
    // The rules lambda captures the data module by reference and reads its SecurityData whenever
    // the rules are evaluated, so the data module must outlive this dialog.
    m_record =
        new RecordForm(RecordFormSetup(this, dataModule.ApplicantTable, bindings())
                           .withRules([&dataModule] { return applicantViewRules().states({dataModule.SecurityData}); })
                           .withHelp(2130, m_ui->buttonsLayout),
                       recordFormServices(dataModule, talk, help, this));
    // This is the only place the rules run, so the modified-by visibility stays fixed for this
    // showing.
    m_record->applyRules(true);
    // Close maps to reject, so exec reports Rejected and nothing is posted.
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);
}

TApplicantViewForm::~TApplicantViewForm() = default;

} // namespace mw
