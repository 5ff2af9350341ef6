#include "import/importform.h"

#include "ui_importform.h"

#include "common/helpsystem.h"
#include "import/importrun.h"
#include "shared/operation.h"
#include "shared/usertalk.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

namespace mw {

// The run's talk: the please-wait texts go to the progress line and the window
// keeps answering (Cancel) while the run reports progress; questions, notices and
// errors go to the program's talk.
class TImportForm::RunTalk final : public ForwardingTalk
{
public:
    RunTalk(TImportForm& form, UserTalk& user)
        : ForwardingTalk(user)
        , m_form(form)
    {
    }

    void beginWait(const QString& text, bool) override { wait(text); }
    void wait(const QString& text) override
    {
        m_form.ShowProgress(text);
        m_form.ShowShare(-1); // a new step: busy until it tells how far it is
    }
    void progress(qint64 done, qint64 total) override
    {
        m_form.ShowShare(total > 0 ? int(std::clamp<qint64>(done * 100 / total, 0, 100)) : -1);
        QCoreApplication::processEvents();
    }
    bool cancelled() override
    {
        QCoreApplication::processEvents();
        return m_form.m_run && m_form.m_run->Aborted;
    }
    void endWait() override {}

private:
    TImportForm& m_form;
};

TImportForm::TImportForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TImportForm>())
    , m_data(dataModule)
    , m_help(help)
    , m_talk(talk)
{
    m_ui->setupUi(this);

    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->Label1, m_ui->Animate1}) {
        QSizePolicy keepPlace = w->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true); // the window does not jump when they show
        w->setSizePolicy(keepPlace);
        w->setVisible(false);
    }

    // The topic follows the kind, which the opener sets after the window is made:
    // FormActivate attaches it again.
    m_help.attachWithButton(this, m_ui->buttonsLayout, ImportRun::helpContext(ImportKind));

    connect(m_ui->ImportB, &QPushButton::clicked, this, &TImportForm::ImportBClick);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &TImportForm::BitBtn2Click);
}

TImportForm::~TImportForm() = default;

void TImportForm::FormActivate()
{
    setWindowTitle(ImportRun::caption(ImportKind));
    m_ui->Label2->setText(ImportRun::heading(ImportKind));
    m_help.attach(this, ImportRun::helpContext(ImportKind));
}

void TImportForm::ShowProgress(const QString& text)
{
    if (m_run && m_run->Aborted)
        return; // the line says the run was cancelled until the window closes
    m_ui->Label1->setText(text);
    m_ui->Label1->repaint();
}

void TImportForm::ShowShare(int percent)
{
    QProgressBar* bar = m_ui->Animate1;
    if (percent < 0) {
        bar->setRange(0, 0); // busy
        bar->setTextVisible(false);
        return;
    }
    bar->setRange(0, 100);
    bar->setValue(percent);
    bar->setTextVisible(true);
}

void TImportForm::ImportBClick()
{
    if (m_run)
        return;
    RunTalk talk(*this, m_talk);
    ImportRun run(m_data, talk);
    run.ImportKind = ImportKind;
    run.RecordsImported = [this](qint64 records) {
        ShowProgress(QStringLiteral("Records Imported = ") + QString::number(records));
    };
    OperationResult result;
    {
        OperationScope running; // the main window's checks wait for the run
        m_run = &run;
        m_imported = true;
        m_ui->ImportB->setEnabled(false);
        m_ui->Label1->setVisible(true);
        m_ui->Animate1->setVisible(true);
        const auto done = qScopeGuard([this] {
            m_run = nullptr;
            m_ui->Animate1->setVisible(false);
        });
        try {
            result = run.run();
        } catch (const std::exception& e) { // the database failed under a step: the run ends there
            result = OperationResult::failed(QString::fromStdString(e.what()));
        }
    }
    m_ui->Label1->clear();
    close();
    // What the run did, once the window is gone: the counts as the command line
    // prints them; after Cancel, how many lines were stored.
    if (result.isFailed())
        m_talk.error(result.countOf(QStringLiteral("Lines Read")) > 0
                         ? result.error + QStringLiteral("\n\n") + result.countsText()
                         : result.error);
    else if (!result.text.isEmpty())
        m_talk.inform(result.text);
}

void TImportForm::BitBtn2Click()
{
    if (!m_run) {
        QDialog::reject();
        return;
    }
    m_run->Aborted = true;
    m_ui->Label1->setText(QStringLiteral("Import Aborted By User"));
    m_ui->Label1->repaint();
}

void TImportForm::reject() { BitBtn2Click(); }

void TImportForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TImportForm::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TImportForm::closeEvent(QCloseEvent* e)
{
    if (m_run) {
        BitBtn2Click(); // the run stops; the window closes once it has ended
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace mw
