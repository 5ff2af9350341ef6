#pragma once
// How operations speak to the user: questions, information, errors, a please-wait
// text with progress, and Cancel. Windows implement it with real dialogs; tests
// implement it with a script. Operations never open message boxes themselves.
// A talk that changes a few answers of another passes the rest on (ForwardingTalk).

#include <QString>

namespace mw {

class UserTalk
{
public:
    virtual ~UserTalk() = default;

    // A Yes/No question (question icon). Anything but Yes is No.
    virtual bool ask(const QString& question) = 0;
    // A Yes/No question whose Yes cannot be undone (stop icon). Anything but Yes is No.
    virtual bool askStop(const QString& question) = 0;
    // A Yes/No question before a change of many records: No is the default answer,
    // so that a Return out of habit changes nothing. As ask() unless told otherwise.
    virtual bool askDefaultNo(const QString& question) { return ask(question); }
    // A result or a notice (information icon).
    virtual void inform(const QString& text) = 0;
    // Something the user should heed that is no failure of the operation (warning icon).
    virtual void warn(const QString& text) = 0;
    // A failure (error icon).
    virtual void error(const QString& text) = 0;
    // A failure that may be tried again: OK and Cancel with the error icon, under
    // its own caption. True for OK.
    virtual bool retry(const QString& caption, const QString& text) = 0;

    // The please-wait window: shown by begin, its text changed by wait, gone after end.
    // With cancellable, a Cancel button is offered and cancelled() tells whether it was pressed.
    virtual void beginWait(const QString& text, bool cancellable = false) = 0;
    virtual void wait(const QString& text) = 0;
    // Progress of a long loop; total 0 means unknown. Lets the screen repaint.
    virtual void progress(qint64 done, qint64 total) = 0;
    virtual bool cancelled() = 0;
    virtual void endWait() = 0;
};

// Passes every call on to another talk; a talk that changes some of them derives
// from it and overrides only those. askDefaultNo() goes on as itself, so the other
// talk's default answer stays No.
class ForwardingTalk : public UserTalk
{
public:
    explicit ForwardingTalk(UserTalk& talk)
        : m_talk(talk)
    {
    }

    bool ask(const QString& question) override { return m_talk.ask(question); }
    bool askStop(const QString& question) override { return m_talk.askStop(question); }
    bool askDefaultNo(const QString& question) override { return m_talk.askDefaultNo(question); }
    void inform(const QString& text) override { m_talk.inform(text); }
    void warn(const QString& text) override { m_talk.warn(text); }
    void error(const QString& text) override { m_talk.error(text); }
    bool retry(const QString& caption, const QString& text) override { return m_talk.retry(caption, text); }
    void beginWait(const QString& text, bool cancellable = false) override { m_talk.beginWait(text, cancellable); }
    void wait(const QString& text) override { m_talk.wait(text); }
    void progress(qint64 done, qint64 total) override { m_talk.progress(done, total); }
    bool cancelled() override { return m_talk.cancelled(); }
    void endWait() override { m_talk.endWait(); }

private:
    UserTalk& m_talk;
};

// Shows the please-wait window for as long as it lives.
class WaitScope
{
public:
    WaitScope(UserTalk& talk, const QString& text, bool cancellable = false)
        : m_talk(talk)
    {
        m_talk.beginWait(text, cancellable);
    }
    ~WaitScope() { m_talk.endWait(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    UserTalk& m_talk;
};

} // namespace mw
