/*
 * Holds the export choices in a dialog and hands them to a DataExport that does the work. The
 * constructor takes the export's default dates, Setup fills captions, message and save path from
 * the export once it is set up for a group and requisition, and ExportBtnClick copies every
 * control back into the export, runs it and accepts unless it failed. The checkbox handlers keep
 * the send, group and save-path controls consistent with one another. pickSaveFile and openFile
 * are public so they can be replaced before the dialog is used.
 */
#include "delivery/exportdata.h"

#include "ui_exportdata.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "delivery/dataexport.h"
#include "mail/emailform.h"
#include "mail/mailsend.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace mw {

TExportData::TExportData(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, ExtraFiles* extraFiles,
                         QWidget* parent)
    : QDialog(parent)
    , pickSaveFile([this](const QString& start) {
        // An empty result means cancelled, which BrowseBtnClick treats as keeping the current
        // path.
        return QFileDialog::getSaveFileName(this, QString(), start, ExportFileFilter());
    })
    , openFile([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
    , m_ui(std::make_unique<Ui::TExportData>())
    , m_export(std::make_unique<DataExport>(dataModule, talk))
    , m_data(dataModule)
    , m_talk(talk)
    , m_extraFiles(extraFiles)
{
    m_ui->setupUi(this);
    m_ui->StartDate->setDate(m_export->StartDate);
    m_ui->EndDate->setDate(m_export->EndDate);
    // The dates stay disabled until UseDatesCheck is ticked; the two toggled connections below
    // enable and disable them with it.
    m_ui->StartDate->setEnabled(false);
    m_ui->EndDate->setEnabled(false);

    help.attachWithButton(this, m_ui->buttonsLayout, 7500);

    connect(m_ui->SendToDeptCheck, &QCheckBox::toggled, this, &TExportData::SendToDeptClick);
    connect(m_ui->ExportAll, &QCheckBox::toggled, this, &TExportData::ExportAllClick);
    connect(m_ui->ExportAllJobs, &QCheckBox::toggled, this, &TExportData::ExportAllJobsClick);
    connect(m_ui->UseDatesCheck, &QCheckBox::toggled, m_ui->StartDate, &QWidget::setEnabled);
    connect(m_ui->UseDatesCheck, &QCheckBox::toggled, m_ui->EndDate, &QWidget::setEnabled);
    connect(m_ui->BrowseBtn, &QToolButton::clicked, this, &TExportData::BrowseBtnClick);
    connect(m_ui->ExportBtn, &QPushButton::clicked, this, &TExportData::ExportBtnClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TExportData::~TExportData() = default;

void TExportData::Setup(const QString& groupCaption, const QString& group, const QString& reqNumber)
{
    // The export is set up first because the captions, message and save path read next are what
    // its Setup computes.
    m_export->Setup(groupCaption, group, reqNumber);
    m_ui->ExportAll->setText(m_export->ExportAllCaption);
    m_ui->ExportAllJobs->setText(m_export->ExportAllJobsCaption);
    m_ui->MessageMemo->setPlainText(m_export->Message.join(QLatin1Char('\n')));
    m_ui->SaveFileEdit->setText(m_export->SaveFileTo);
}

void TExportData::SendToDeptClick(bool on)
{
    m_ui->SaveFileEdit->setEnabled(!on);
    m_ui->BrowseBtn->setEnabled(!on);
    // Clearing the send box unticks both group boxes; their handlers return on false, so the
    // toggles do not cascade further.
    if (!on) {
        m_ui->ExportAll->setChecked(false);
        m_ui->ExportAllJobs->setChecked(false);
    }
}

void TExportData::ExportAllClick(bool on)
{
    if (!on)
        return;
    // Ticking a group box ticks the send box, whose handler then disables the save path; unticking
    // the other box only reaches its early return.
    m_ui->SendToDeptCheck->setChecked(true);
    m_ui->ExportAllJobs->setChecked(false);
}

void TExportData::ExportAllJobsClick(bool on)
{
    if (!on)
        return;
    m_ui->SendToDeptCheck->setChecked(true);
    m_ui->ExportAll->setChecked(false);
}

void TExportData::BrowseBtnClick()
{
    const QString current = m_ui->SaveFileEdit->text();
    // An empty field starts the dialog at the proposed file name, and a cancelled dialog leaves
    // the field unchanged.
    const QString chosen = pickSaveFile(current.isEmpty() ? ExportProposedFileName() : current);
    if (!chosen.isEmpty())
        m_ui->SaveFileEdit->setText(chosen);
}

void TExportData::ExportBtnClick()
{
    DataExport& e = *m_export;
    const QString text = m_ui->MessageMemo->toPlainText();
    // An empty memo gives an empty list, because splitting empty text would give one empty line.
    e.Message = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    e.SendToDept = m_ui->SendToDeptCheck->isChecked();
    e.SaveFileTo = m_ui->SaveFileEdit->text();
    e.ApprovedOnly = m_ui->ApprovedCheck->isChecked();
    e.Continuous = m_ui->ContinuousCheck->isChecked();
    e.ExportAll = m_ui->ExportAll->isChecked();
    e.ExportAllJobs = m_ui->ExportAllJobs->isChecked();
    e.UseDates = m_ui->UseDatesCheck->isChecked();
    e.StartDate = m_ui->StartDate->date();
    e.EndDate = m_ui->EndDate->date();
    e.Extra = m_extraFiles;
    e.OpenFile = openFile;
    // Each message gets its own mail window that lives only for this call, and the lambda returns
    // whether the send succeeded.
    e.SendMessage = [this](const TMailMessage& message) {
        TEMailForm form(m_data, m_talk, m_extraFiles, this);
        form.mail().Message = message;
        form.show();
        const bool sent = form.Send();
        form.hide();
        return sent;
    };
    // The dialog is disabled while Export runs, so no control takes input until it returns.
    setEnabled(false);
    const OperationResult result = e.Export();
    setEnabled(true);
    // The export may change SaveFileTo, so the field shows the path it ended with, after a failure
    // too.
    m_ui->SaveFileEdit->setText(e.SaveFileTo);
    // A failure has been told; the window stays with the choices, to be mended or cancelled.
    if (!result.isFailed())
        accept();
}

} // namespace mw
