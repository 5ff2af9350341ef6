#pragma once
// "File Information" (File > Information): the records and storage of the main
// tables and the number and size of the scanned documents (access/fileinformation.h).
// Each value shows "Searching" until it is there. The tables are read when the
// window is first shown; the documents are listed on a thread of their own, so the
// window stays responsive over a large directory and fills the row when the
// listing ends. Closing the window waits for a listing still running.

#include "access/fileinformation.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TInformationForm;
}

class QThread;

namespace mw {

class HelpSystem;
class TMerrowindData;

class TInformationForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TInformationForm)

public:
    TInformationForm(TMerrowindData& dataModule, HelpSystem& help, QWidget* parent = nullptr);
    ~TInformationForm() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void showDocuments();

    std::unique_ptr<Ui::TInformationForm> m_ui;
    TMerrowindData& m_data;
    std::unique_ptr<QThread> m_listing;
    DocumentInformation m_documents; // written by the listing, read when it has ended
    bool m_filled = false;
};

} // namespace mw
