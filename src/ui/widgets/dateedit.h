#pragma once
// A day typed as mm/dd/yyyy, with a "..." button that offers a calendar. A window's
// .ui promotes its date fields to this class.

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace mw {

class DateEdit : public QWidget
{
    Q_OBJECT
public:
    // The calendar: given the day to start from, the chosen day or nothing.
    using Picker = std::function<std::optional<QDate>(QDate preset)>;
    // Which day the calendar starts from, given the day in the edit (invalid when empty).
    using PresetRule = std::function<QDate(QDate current)>;

    explicit DateEdit(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }

    QDate date() const;           // invalid when empty or not a day
    void setDate(const QDate& d); // an invalid date empties the edit

    // Without a picker the button is disabled.
    void setPicker(Picker picker);
    // The default starts from the day in the edit, else from the program's today.
    void setPresetRule(PresetRule rule) { m_preset = std::move(rule); }
    QDate preset() const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // What the button does: asks the picker and, when a day is chosen, shows it.
    void pickDate();

Q_SIGNALS:
    // A day was chosen with the calendar (already shown in the edit).
    void datePicked(const QDate& date);

private:
    void updateButton();

    QLineEdit* m_edit;
    QToolButton* m_button;
    Picker m_picker;
    PresetRule m_preset;
    bool m_readOnly = false;
};

} // namespace mw
