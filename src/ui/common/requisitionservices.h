#pragma once
// What the requisition windows ask of windows of other areas: the export window,
// the report preview, the Extra Files dialog, the upload window and the document
// viewer. The main window fills it once and hands it to the windows it opens, so
// an area never includes another.
//
// Every member may be empty (a test fills what it drives); a window leaves out
// what its member does not give: no Export without exportData, no Report without
// previewReport, sends and web work without an upload window when withUploadWindow
// is empty (the operations then log in on their own, headless).

#include <QString>

#include <functional>

namespace mw {

class FtpPublisher;
class TApplicationViewer;
struct ExtraFiles;
struct ReportRequest;

struct RequisitionServices
{
    // The Export Data window, set up for the job posting group and the requisition,
    // shown modally and released.
    std::function<void(const QString& group, const QString& reqNumber)> exportData;
    // A report made and shown in the preview until the user closes it.
    std::function<void(const ReportRequest& request)> previewReport;
    // The Extra Files dialog, starting in the directory given, shown modally; the
    // files chosen are in *extraFiles afterwards.
    std::function<void(const QString& startDirectory)> pickExtraFiles;
    // The files chosen for the next message to a department (may be null).
    ExtraFiles* extraFiles = nullptr;
    // Runs work with the upload window shown and its publisher, and releases the
    // window afterwards.
    std::function<void(const std::function<void(FtpPublisher*)>& work)> withUploadWindow;
    // Shows scanned application documents (may be null).
    TApplicationViewer* viewer = nullptr;
};

} // namespace mw
