#pragma once
// The reports' two printer dialogs. Printer Settings chooses the printer the
// reports print on (with its paper and number of copies) and keeps the choice in
// the program's one report printer; it prints nothing, so its button is "OK".
// Print asks, on that printer, which pages of the report and how many copies.

class QPrinter;
class QWidget;

namespace mw {

// "Printer Settings": true when OK kept the choice in printer.
bool choosePrinter(QPrinter& printer, QWidget* parent);
// "Print": every page or a range of 1..pageCount, and the copies; true for Print.
bool askPrintJob(QPrinter& printer, int pageCount, QWidget* parent);

} // namespace mw
