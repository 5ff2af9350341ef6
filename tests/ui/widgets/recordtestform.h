#pragma once
// A small record form of the tests' own, built as every record form is: a .ui, one
// binding table and one rule table. It shows a requisition with a control of every
// kind a binding takes.

#include "shared/ruletable.h"
#include "widgets/formbinding.h"

#include "ui_recordtestform.h"

#include <QWidget>

#include <memory>

namespace mwtest {

class RecordTestForm : public QWidget
{
public:
    explicit RecordTestForm(QWidget* parent = nullptr)
        : QWidget(parent)
        , ui(std::make_unique<Ui::RecordTestForm>())
    {
        ui->setupUi(this);
    }
    std::unique_ptr<Ui::RecordTestForm> ui;
};

inline const mw::BindingTable& recordTestBindings()
{
    static const mw::BindingTable rows = {
        {"PositionTitleEdit", "PositionTitle"},
        {"PhoneEdit", "ContactPhone", mw::withFormat(QStringLiteral("999-999-9999;_"))},
        {"CommentsMemo", "Comments"},
        {"FilledBox", "PositionFilled"},
        {"PostedDate", "DatePosted"},
        {"GroupCombo", "JobPostingID", mw::withLookup(mw::TableId::JobPosting, "JobPostingID", "Description")},
        {"MaxFilesSpin", "MaxFiles"},
        {"FTEGroup", "FTE", mw::withItems({QStringLiteral("1.0"), QStringLiteral("0.5")})},
        {"ModifiedByEdit", "ModifiedBy", mw::readOnly()},
    };
    return rows;
}

// What the form's rules look at: a right and a fact of the record on screen.
struct RecordTestContext
{
    bool canEdit = false;
    bool filled = false;
};

inline const mw::RuleTable<RecordTestContext>& recordTestRules()
{
    using C = const RecordTestContext&;
    static const mw::RuleTable<RecordTestContext> rules = {
        {"PositionTitleEdit", [](C c) { return mw::writableIf(c.canEdit && !c.filled); }},
        {"ModifiedByEdit", [](C c) { return mw::writableIf(c.canEdit); }},
        {"SaveB", [](C c) { return mw::enabledIf(c.canEdit); }},
        {"MaxFilesSpin", [](C c) { return mw::visibleIf(!c.filled); }},
    };
    return rules;
}

} // namespace mwtest
