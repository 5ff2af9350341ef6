/*
 * Speaks to the user through message boxes centred on the parent window, with plain-text content,
 * and through one please-wait window made on first use. Waits nest: each beginWait raises a depth
 * count and each endWait lowers it, so inner waits share the outer window; only the outermost one
 * sets Cancel and resets progress, and the window hides when the count returns to zero. For
 * example, beginWait("A", true) then beginWait("B") keeps A's Cancel, and only the second endWait
 * hides the window.
 */
#include "common/dialogtalk.h"

#include "common/messageform.h"

#include <QApplication>
#include <QMessageBox>

namespace mw {

namespace {

const QString kCaption = QStringLiteral("Merrowind");

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton preset = QMessageBox::Yes)
{
    QMessageBox box(icon, kCaption, text, buttons, parent);
    // A value from outside (an export, a server's reply) is never read as markup.
    box.setTextFormat(Qt::PlainText);
    // A default button is set only when the box offers No; askDefaultNo passes No so that Enter
    // declines.
    if (buttons.testFlag(QMessageBox::No))
        box.setDefaultButton(preset);
    return box.exec();
}

} // namespace

DialogTalk::DialogTalk(QWidget* parent)
    : m_parent(parent)
{
}

// The QPointer is already null when the parent widget destroyed the form, so nothing is deleted
// twice.
DialogTalk::~DialogTalk() { delete m_form.data(); }

void DialogTalk::setParentWidget(QWidget* parent)
{
    if (m_parent == parent)
        return;
    m_parent = parent;
    if (m_form) {
        const bool shown = m_form->isVisible();
        // setParent hides the widget, so a form that was showing is shown again.
        m_form->setParent(parent, m_form->windowFlags());
        if (shown)
            m_form->show();
    }
}

bool DialogTalk::ask(const QString& question)
{
    return showBox(m_parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool DialogTalk::askDefaultNo(const QString& question)
{
    return showBox(m_parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool DialogTalk::askStop(const QString& question)
{
    return showBox(m_parent, QMessageBox::Critical, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void DialogTalk::inform(const QString& text) { showBox(m_parent, QMessageBox::Information, text, QMessageBox::Ok); }

void DialogTalk::warn(const QString& text) { showBox(m_parent, QMessageBox::Warning, text, QMessageBox::Ok); }

void DialogTalk::error(const QString& text) { showBox(m_parent, QMessageBox::Critical, text, QMessageBox::Ok); }

bool DialogTalk::retry(const QString& caption, const QString& text)
{
    // The caller's caption is used here, not the program name, and no default button is set.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
}

TMessageForm* DialogTalk::form()
{
    if (!m_form)
        m_form = new TMessageForm(m_parent);
    return m_form;
}

TMessageForm* DialogTalk::waitForm() const { return m_waitDepth > 0 ? m_form.data() : nullptr; }

void DialogTalk::beginWait(const QString& text, bool cancellable)
{
    TMessageForm* f = form();
    // A wait inside another keeps the outer one's Cancel; only the outermost decides.
    if (m_waitDepth++ == 0) {
        f->setCancellable(cancellable);
        f->setProgress(0, 0);
    }
    f->setText(text);
    if (!f->isVisible()) {
        f->show();
        f->raise();
    }
    // Lets the newly shown window paint before the caller's work blocks the event loop.
    QApplication::processEvents();
    f->repaint();
}

void DialogTalk::wait(const QString& text)
{
    if (m_waitDepth > 0 && m_form)
        m_form->setText(text);
}

void DialogTalk::progress(qint64 done, qint64 total)
{
    if (m_waitDepth > 0 && m_form)
        m_form->setProgress(done, total);
    QApplication::processEvents();
}

bool DialogTalk::cancelled()
{
    // A Cancel click reaches the form only when events are processed, so it is checked after doing
    // so.
    QApplication::processEvents();
    return m_waitDepth > 0 && m_form && m_form->cancelPressed();
}

void DialogTalk::endWait()
{
    // An extra endWait is ignored, which keeps the depth from going negative.
    if (m_waitDepth == 0)
        return;
    if (--m_waitDepth == 0 && m_form) {
        m_form->hide();
        m_form->setCancellable(false);
    }
}

} // namespace mw
