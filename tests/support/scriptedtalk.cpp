/*
 * Plays the user from a script. Each question, stop question and retry prompt is recorded and
 * answered with the next scripted answer, or No once the answers run out. All three prompt kinds
 * draw from one queue, so answers are used in the order the prompts appear, whatever their kind.
 */
#include "scriptedtalk.h"

namespace mwtest {

bool ScriptedTalk::ask(const QString& question)
{
    m_said.append({Said::Question, question});
    return m_answers.isEmpty() ? false : m_answers.takeFirst();
}

bool ScriptedTalk::askDefaultNo(const QString& question)
{
    m_defaultNo << question;
    return ask(question);
}

bool ScriptedTalk::askStop(const QString& question)
{
    m_said.append({Said::StopQuestion, question});
    return m_answers.isEmpty() ? false : m_answers.takeFirst();
}

bool ScriptedTalk::retry(const QString& caption, const QString& text)
{
    // A retry is recorded as a single "caption: text" string.
    m_said.append({Said::Retry, caption + QStringLiteral(": ") + text});
    return m_answers.isEmpty() ? false : m_answers.takeFirst();
}

// Returns the texts of one kind in the order they were recorded.
QStringList ScriptedTalk::texts(Said::Kind kind) const
{
    QStringList out;
    for (const Said& s : m_said)
        if (s.kind == kind)
            out << s.text;
    return out;
}

} // namespace mwtest
