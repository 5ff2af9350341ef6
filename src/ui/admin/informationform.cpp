/*
 * Dialog that shows record counts and sizes for up to four tables, and the count and total size of
 * the scanned documents. The first show fills it: a worker thread lists the documents while the
 * table figures are read on the GUI thread. The thread's finished signal then shows the document
 * figures. The destructor waits for the thread, because the thread writes into the form.
 */
#include "admin/informationform.h"

#include "ui_informationform.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"

#include <QThread>

namespace mw {

TInformationForm::TInformationForm(TMerrowindData& dataModule, HelpSystem& help, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TInformationForm>())
    , m_data(dataModule)
{
    m_ui->setupUi(this);
    help.attachWithButton(this, m_ui->buttonsLayout, 1551);
    connect(m_ui->OKB, &QPushButton::clicked, this, &QDialog::accept);
}

TInformationForm::~TInformationForm()
{
    // The thread writes m_documents through this, so it must end before the members go.
    if (m_listing)
        m_listing->wait();
}

void TInformationForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show fills the dialog; later shows keep what is displayed.
    if (!m_filled) {
        m_filled = true;
        FormActivate();
    }
}

void TInformationForm::FormActivate()
{
    const QString directory = m_data.SystemInfo.FileLocation;
    const QString extension = m_data.SystemInfo.FileExt;
    m_listing.reset(
        QThread::create([this, directory, extension] { m_documents = scannedDocuments(directory, extension); }));
    connect(m_listing.get(), &QThread::finished, this, &TInformationForm::showDocuments);
    m_listing->start();

    QLabel* const counts[] = {m_ui->ApplicantsCountLabel, m_ui->ApplicationsCountLabel, m_ui->RequisitionsCountLabel,
                              m_ui->EMailCountLabel};
    QLabel* const sizes[] = {m_ui->ApplicantsSizeLabel, m_ui->ApplicationsSizeLabel, m_ui->RequisitionsSizeLabel,
                             m_ui->EMailSizeLabel};
    const QList<TableInformation> tables = tableInformation(m_data.database());
    // At most four tables are shown; further entries are ignored, and labels without an entry keep
    // their text.
    for (qsizetype i = 0; i < tables.size() && i < qsizetype(std::size(counts)); ++i) {
        counts[i]->setText(countText(tables[i].records));
        sizes[i]->setText(sizeText(tables[i].bytes));
    }
}

void TInformationForm::showDocuments()
{
    m_ui->DocumentsCountLabel->setText(countText(m_documents.files));
    m_ui->DocumentsSizeLabel->setText(sizeText(m_documents.bytes));
}

} // namespace mw
