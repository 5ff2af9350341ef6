#include "forms/reviewrules.h"

namespace mw {

namespace {

using C = const ReviewFormContext&;

bool decides(C c) { return c.rights.CanApprove && c.hasRecord; }

} // namespace

const RuleTable<ReviewFormContext>& reviewFormRules()
{
    static const RuleTable<ReviewFormContext> rules = {
        {"ApproveB", [](C c) { return enabledIf(decides(c) && (c.allowNotRehireSend || !c.notRehire)); }},
        {"RejectB", [](C c) { return enabledIf(decides(c)); }},
        {"SaveB", [](C c) { return enabledIf(decides(c)); }},
        {"CommentsB", [](C c) { return enabledIf(decides(c)); }},
        {"CommentsMemo", [](C c) { return writableIf(decides(c)); }},
        {"ApplicationB", [](C c) { return enabledIf(c.hasRecord); }},
        {"ApproveAllB", [](C c) { return enabledIf(c.rights.CanApproveAll); }},
    };
    return rules;
}

} // namespace mw
