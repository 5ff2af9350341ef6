/*
 * Asks for a requisition number in an editable drop-down whose list is read afresh each time it
 * opens, and checks the number when OK is pressed. Opening the list shows a wait label, reads the
 * numbers the user may see and refills the box while keeping what was typed. OK records in m_found
 * whether the number is one of them, reports an error when it is not, and closes the dialog as
 * accepted either way.
 */
#include "common/appactivityform.h"

#include "ui_appactivityform.h"

#include "access/reqpicker.h"
#include "shared/usertalk.h"

namespace mw {

TAppActivityForm::TAppActivityForm(TMerrowindData& dataModule, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TAppActivityForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);

    // The label keeps its space while hidden, so showing it during a read does not reflow the
    // layout.
    QSizePolicy keepPlace = m_ui->WaitLabel->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true); // the window does not jump when it shows
    m_ui->WaitLabel->setSizePolicy(keepPlace);
    m_ui->WaitLabel->setVisible(false);

    connect(m_ui->ComboBox1, &ListOnOpenComboBox::aboutToShowList, this, &TAppActivityForm::ComboBox1DropDown);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TAppActivityForm::OKBtnClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAppActivityForm::~TAppActivityForm() = default;

QString TAppActivityForm::typedNumber() const { return m_ui->ComboBox1->currentText(); }

void TAppActivityForm::ComboBox1DropDown()
{
    ListOnOpenComboBox* box = m_ui->ComboBox1;
    const QString typed = box->currentText();
    m_ui->WaitLabel->setVisible(true);
    // The number read below blocks the event loop, so the label is painted now rather than after
    // it.
    m_ui->WaitLabel->repaint();
    const QStringList numbers = pickerRequisitionNumbers(m_data);
    {
        // Clearing and refilling would otherwise emit the box's change signals for each step.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(numbers);
        // An exact, case-sensitive match; when the typed text is not in the list this gives -1,
        // which leaves no item selected.
        const int at = box->findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        box->setCurrentIndex(at);
        // clear() emptied the edit field, so the user's text is put back whether or not it matched
        // an item.
        box->setEditText(typed);
    }
    m_ui->WaitLabel->setVisible(false);
}

void TAppActivityForm::OKBtnClick()
{
    m_found = requisitionPermitted(m_data, typedNumber());
    if (!m_found)
        m_talk.error(QStringLiteral("Job Requistion Number Not Found"));
    accept();
}

} // namespace mw
