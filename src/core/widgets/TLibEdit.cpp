/*
 * Runs a line edit as a data-entry field with two states, entered and left, kept in entered_.
 * Focus events call enter() and leave(); between them keys and input-method commits are filtered
 * before QLineEdit sees them, and afterEdit() checks the result. Leaving stores a bound field or
 * bounds an unbound text, then applies the rewrite and emits exited(). LibEditValue holds the
 * rules of the type, while maxLength_ keeps the set byte limit that applyNative() turns into the
 * limits in force. While entered the raw text is painted, otherwise the value's display form.
 */
#include "core/widgets/TLibEdit.h"

#include "core/AppError.h"
#include "core/text/Cp932.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

namespace soramiru {
namespace {

// QLineEdit's own limit when none is set.
constexpr int kNoNativeLimit = 32767;
constexpr int kWheelNotch = 120;

// A focus change that keeps the control the current one of its window.
bool staysCurrent(Qt::FocusReason reason)
{
    // Opening a context menu or switching to another window also sends a focus-out; without this
    // test it would store the field and emit exited().
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

TLibEdit::TLibEdit(QWidget *parent) : QLineEdit(parent)
{
    beep_ = [] { QApplication::beep(); };
    // Must be read before setOriginalStyle(), which copies it into enterColor_.
    normalColor_ = palette().color(QPalette::Base);
    setOriginalStyle(true);
    applyIme();
    // textEdited comes from the user's edits and not from setText(), so afterEdit() can set the
    // text itself without calling itself again.
    connect(this, &QLineEdit::textEdited, this, [this] { afterEdit(); });
}

// Turning the style on resets the behaviour flags, the colour on entering, the font and the frame,
// so own settings must come after it. Turning it off changes the flag alone and keeps the rest as
// it is.
void TLibEdit::setOriginalStyle(bool on)
{
    originalStyle_ = on;
    if (!on)
        return;
    enterKeyNextField_ = true;
    overWrite_ = false;
    autoClear_ = false;
    autoRelease_ = false;
    enteringCursorTop_ = false;
    nextPrevKey_ = true;
    value_.checkBeep = true;
    enterColor_ = normalColor_;
    setTextAlignment(value_.type == EditType::Numin ? Alignment::Right : Alignment::Left);
    QFont f = font();
    f.setPointSize(12);
    setFont(f);
    setMinimumHeight(24);
    setFrame(true);
}

void TLibEdit::setColor(const QColor &color)
{
    normalColor_ = color;
    // While the control is entered this still picks enterColor_, so the new colour appears only on
    // leaving.
    applyBackground(entered_);
}

void TLibEdit::setEditType(EditType type)
{
    value_.setType(type);
    // The type brings its own length. It must be copied here, because applyNative() writes
    // value_.maxLength from maxLength_ and would otherwise put the old limit back.
    maxLength_ = value_.maxLength;
    setTextAlignment(type == EditType::Numin ? Alignment::Right : Alignment::Left);
    applyNative();
    applyIme();
    update();
}

void TLibEdit::setUsingText(const QString &text)
{
    value_.setUsingText(text);
    maxLength_ = value_.maxLength;
    applyNative();
    update();
}

void TLibEdit::setMaxLength(int bytes)
{
    // A negative length becomes 0, which means no limit.
    maxLength_ = std::max(0, bytes);
    applyNative();
    update();
}

void TLibEdit::setOverWrite(bool on)
{
    overWrite_ = on;
    update();
}

void TLibEdit::setTextAlignment(Alignment alignment)
{
    alignment_ = alignment;
    const Qt::Alignment h = alignment == Alignment::Right    ? Qt::AlignRight
                            : alignment == Alignment::Center ? Qt::AlignHCenter
                                                             : Qt::AlignLeft;
    setAlignment(h | Qt::AlignVCenter);
}

void TLibEdit::setImeMode(ImeMode mode)
{
    imeMode_ = mode;
    applyIme();
}

QString TLibEdit::exitText() const
{
    return value_.exitText(text());
}

QString TLibEdit::shownText() const
{
    if (blankWhenEmpty_ && text().trimmed().isEmpty())
        return {};
    // Masking comes after the conversion, so a password echo has as many mask characters as the
    // display form, not as the raw text.
    const QString shown = value_.displayText(text());
    switch (echoMode()) {
    case QLineEdit::Normal:
        return shown;
    case QLineEdit::NoEcho:
        return {};
    default:
        return QString(shown.size(), QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this)));
    }
}

void TLibEdit::bindField(int sizeBytes, std::function<QString()> load, std::function<void(const QString &)> store)
{
    // A size of 0 or less switches off the cut to the field's bytes in storeField().
    fieldSize_ = std::max(0, sizeBytes);
    load_ = std::move(load);
    store_ = std::move(store);
    reloadField();
}

void TLibEdit::reloadField()
{
    if (!load_)
        return;
    QString loaded;
    try {
        loaded = load_();
    } catch (const std::exception &) {
        // A failed load keeps the present text and its modified flag.
        beep();
        return;
    }
    setText(value_.normalised(loaded).text);
    // storeField() goes by this flag: text that came from the field is not written back until the
    // user changes it.
    setModified(false);
}

bool TLibEdit::storeField()
{
    // Unchanged text counts as stored, so merely passing through a field never calls store_.
    if (!store_ || !isModified())
        return true;
    QString value = exitText();
    if (fieldSize_ > 0)
        value = cp932::truncateToBytes(value, fieldSize_);
    try {
        store_(value);
        // The bounds hold for the field as well.
        const libedit::Outcome bounded = value_.bounded(value);
        if (bounded.text != value) {
            QString limited = value_.exitText(bounded.text);
            if (fieldSize_ > 0)
                limited = cp932::truncateToBytes(limited, fieldSize_);
            store_(limited);
            if (value_.checkBeep)
                beep();
        } else if (bounded.beep) {
            beep();
        }
    } catch (const AppError &e) {
        // Neither handler changes the text or its modified flag, so a later call tries the same
        // value again.
        beep();
        selectAll();
        Q_EMIT storeFailed(e.message());
        return false;
    } catch (const std::exception &e) {
        beep();
        selectAll();
        Q_EMIT storeFailed(QString::fromStdString(e.what()));
        return false;
    }
    // Reading the field back shows what it really holds and clears the modified flag.
    reloadField();
    return true;
}

void TLibEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // After a popup or another window the control is still entered; entering again would overwrite
    // enterText and make the entry fresh once more.
    if (!entered_)
        enter();
}

void TLibEdit::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    QLineEdit::focusOutEvent(event);
    if (entered_ && !staysCurrent(reason))
        leave();
    // The two states are painted differently, so the change needs a repaint.
    update();
}

void TLibEdit::hideEvent(QHideEvent *event)
{
    // The window closes or hides the control: no leave event, but the next
    // showing is a fresh entry.
    if (entered_) {
        entered_ = false;
        fresh_ = false;
        applyNative();
        applyBackground(false);
    }
    QLineEdit::hideEvent(event);
}

void TLibEdit::enter()
{
    // Set first, since applyNative() below reads it to lift the limit.
    entered_ = true;
    fresh_ = true;
    value_.enterText = value_.exitText(text());
    if (originalStyle_) {
        if (value_.type == EditType::Strin) {
            overWrite_ = false;
            // The native limit is off for a focused Strin, so this byte limit takes its place.
            // With maxLength_ 0 and a bound field of 100 bytes it becomes 100.
            if (maxLength_ != 0)
                value_.lengthLimit = maxLength_;
            else if (isBound() && fieldSize_ > 0)
                value_.lengthLimit = fieldSize_;
        } else {
            overWrite_ = libedit::overwritesOnEntering(value_.type);
        }
    }
    applyNative();
    applyIme();
    // Moving the caret also drops the selection that Qt makes when Tab enters a line edit.
    if (enteringCursorTop_)
        setCursorPosition(0);
    applyBackground(true);
}

void TLibEdit::leave()
{
    if (value_.normalised(text()).beep)
        beep();
    // The result is not used: a refused value does not hold the focus back, and storeFailed() is
    // the only word of it to the window.
    if (isBound())
        storeField();
    entered_ = false;
    fresh_ = false;
    // entered_ must be false by now, or a Strin would keep its lifted limit.
    applyNative();
    // A bound text has had its bounds applied in storeField().
    if (!isBound()) {
        const libedit::Outcome bounded = value_.bounded(text());
        if (bounded.text != text())
            setText(bounded.text);
        if (bounded.beep)
            beep();
    }
    // Runs after the store, so for a bound control the rewrite changes the shown text and is not
    // passed to store_.
    if (exitRewrite_) {
        try {
            const QString rewritten = exitRewrite_(text());
            if (rewritten != text())
                setText(rewritten);
        } catch (const std::exception &) {
            beep();  // the text stays as typed
        }
    }
    applyBackground(false);
    // Comes last, so receivers read the final text.
    Q_EMIT exited();
}

// Sets the limits for the present state. With a length of 10, a focused Strin in the original
// style gets value_.maxLength 0 and a native limit of 32767; after leaving both are 10. The native
// limit counts characters while maxLength_ counts bytes, which is why it cannot serve for
// double-byte text.
void TLibEdit::applyNative()
{
    const bool unlimited = entered_ && originalStyle_ && value_.type == EditType::Strin;
    value_.maxLength = unlimited ? 0 : maxLength_;
    // No limit must be given to Qt as a large number, since a native limit of 0 would admit no
    // text.
    const int native = unlimited || maxLength_ == 0 ? kNoNativeLimit : maxLength_;
    if (QLineEdit::maxLength() == native)
        return;
    // The native setter sets the text anew: keep the caret, the selection
    // and whether the text was changed.
    const bool modified = isModified();
    const int start = selectionStart();
    const int length = static_cast<int>(selectedText().size());
    const int caret = cursorPosition();
    QLineEdit::setMaxLength(native);
    setModified(modified);
    if (start >= 0 && length > 0)
        setSelection(caret == start ? start + length : start, caret == start ? -length : length);
    else
        setCursorPosition(caret);
}

void TLibEdit::applyIme()
{
    // Every condition must hold, so a read-only or password field never opens the input method.
    const bool open = value_.type == EditType::Strin && imeMode_ == ImeMode::Open && !isReadOnly()
                      && echoMode() == QLineEdit::Normal;
    setAttribute(Qt::WA_InputMethodEnabled, open);
    setInputMethodHints(open ? Qt::ImhNone : Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
}

void TLibEdit::applyBackground(bool focused)
{
    const QColor wanted = focused ? enterColor_ : normalColor_;
    // Setting an equal palette would only cause needless change events and repaints.
    if (palette().color(QPalette::Base) == wanted)
        return;
    QPalette p = palette();
    p.setColor(QPalette::Base, wanted);
    setPalette(p);
}

void TLibEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // Being read-only is one of the conditions in applyIme(), so it has to be worked out again.
    if (event->type() == QEvent::ReadOnlyChange)
        applyIme();
}

void TLibEdit::moveFocus(bool forward, QWidget *target)
{
    // A target that cannot take the focus now is passed over for the normal tab order, so the key
    // still leads somewhere.
    if (target && target->isEnabled() && target->isVisible() && target->focusPolicy() != Qt::NoFocus) {
        // With a Tab reason Qt selects the whole text of a line edit that is entered.
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
    focusNextPrevChild(forward);
}

void TLibEdit::beep()
{
    // An empty std::function would throw when called, so an empty beeper means silence.
    if (beep_)
        beep_();
}

void TLibEdit::resetText()
{
    // Only a bound control gets its old value back; an unbound one keeps what was typed, brought
    // into its normal form.
    if (isBound()) {
        reloadField();
        return;
    }
    const libedit::Outcome normalised = value_.normalised(text());
    if (normalised.beep)
        beep();
    if (normalised.text != text())
        setText(normalised.text);
}

qsizetype TLibEdit::caretStart() const
{
    // Typing replaces the selection, so the new character lands at its start, wherever the caret
    // is.
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

qsizetype TLibEdit::caretBytes() const
{
    // With the caret after あ in "あb" this gives 2, although the caret position is 1.
    return cp932::byteLength(QStringView(text()).left(caretStart()));
}

void TLibEdit::endFreshTyping()
{
    // The first character typed at the start of a fresh entry replaces the
    // whole text (always so for the types other than Strin).
    if (fresh_ && caretStart() == 0 && (value_.type != EditType::Strin || autoClear_))
        clear();
    fresh_ = false;
}

void TLibEdit::afterEdit()
{
    // Typed or pasted text comes into the characters a field can hold.
    const QString current = text();
    const QString held = cp932::toRepertoire(current);
    if (held != current) {
        const int caret = cursorPosition();
        // setText() moves the caret to the end and clears the modified flag, so both are put back;
        // without the flag the edit would not be stored.
        setText(held);
        setCursorPosition(std::min(caret, static_cast<int>(held.size())));
        setModified(true);
    }
    // Moves on when the text is exactly full and the caret is at its end: with a limit of 4, the
    // fourth digit does it. For a focused Strin in the original style value_.maxLength is 0, so it
    // stays.
    if (autoRelease_ && value_.maxLength != 0 && hasFocus() && cursorPosition() == text().size()
        && cp932::byteLength(text()) == value_.maxLength)
        moveFocus(true, nullptr);
}

void TLibEdit::keyPressEvent(QKeyEvent *event)
{
    // Keys of the numeric keypad carry this flag and would otherwise fail the tests for no
    // modifier.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted even when it moves nowhere, so that Enter does not reach the dialog's default
        // button.
        event->accept();
        if (enterKeyNextField_)
            moveFocus(true, tabStopEnter_);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers == Qt::NoModifier) {
            event->accept();
            const bool down = event->key() == Qt::Key_Down;
            if (nextPrevKey_)
                moveFocus(down, down ? tabStopDown_ : tabStopUp_);
            return;
        }
        break;
    case Qt::Key_Home:
        if (!(modifiers & Qt::ShiftModifier) && !hasSelectedText() && cursorPosition() == 0) {
            event->accept();
            if (!isReadOnly()) {
                clear();
                // Marks the emptied text as changed, so that leaving stores it.
                setModified(true);
            }
            return;
        }
        break;
    case Qt::Key_Insert:
        // Insert with a modifier goes on to the tests below, where it may be a paste.
        if (modifiers == Qt::NoModifier) {
            event->accept();
            setOverWrite(!overWrite_);
            fresh_ = false;
            return;
        }
        break;
    case Qt::Key_Escape:
        event->accept();
        resetText();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Moving or deleting means the user edits the old text, so the next character must not
        // replace it.
        fresh_ = false;
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }

    // Pasted text does not pass filterChar(); afterEdit() brings it into the permitted characters.
    if (event->matches(QKeySequence::Paste)) {
        if (!isReadOnly())
            endFreshTyping();
        fresh_ = false;
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        fresh_ = false;
        QLineEdit::keyPressEvent(event);
        return;
    }

    const QString typed = event->text();
    const bool character = !typed.isEmpty() && typed.front().unicode() >= 0x20 && typed.front().unicode() != 0x7F
                           && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!character || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The first limit that is set wins: with the first two at 0 and a field of 100 bytes it is
    // 100.
    const int limit = value_.lengthLimit != 0 ? value_.lengthLimit : (maxLength_ != 0 ? maxLength_ : fieldSize_);
    for (const QChar ch : typed) {
        switch (libedit::filterChar(value_.type, value_.usingText, ch, caretBytes(), limit)) {
        case libedit::CharVerdict::Accept:
            break;
        case libedit::CharVerdict::RefuseWithBeep:
            // A refusal drops the whole key event before endFreshTyping(), so a wrong key neither
            // clears the text nor ends the fresh entry.
            beep();
            event->accept();
            return;
        case libedit::CharVerdict::RefuseSilently:
            event->accept();
            return;
        }
    }
    endFreshTyping();
    // Deleting the next character and then inserting gives the overwrite: X typed at 1 in "abc"
    // makes "aXc". A selection is replaced by QLineEdit itself.
    if (overWrite_ && !hasSelectedText() && cursorPosition() < text().size())
        del();
    QLineEdit::keyPressEvent(event);
}

void TLibEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Text still being composed passes through; only a commit changes the text and ends the fresh
    // entry.
    if (!event->commitString().isEmpty() && !isReadOnly()) {
        const int limit = value_.lengthLimit != 0 ? value_.lengthLimit : (maxLength_ != 0 ? maxLength_ : fieldSize_);
        if (libedit::filterChar(value_.type, value_.usingText, event->commitString().front(), caretBytes(), limit)
            != libedit::CharVerdict::Accept) {
            // Passing on the event without its commit lets QLineEdit keep its composition display
            // up to date.
            QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
            QLineEdit::inputMethodEvent(&withoutCommit);
            return;
        }
        endFreshTyping();
    }
    QLineEdit::inputMethodEvent(event);
}

void TLibEdit::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // Exactly one notch moves the focus, 120 back and -120 forward. Finer or larger steps are left
    // to QLineEdit.
    if (hasFocus() && (delta == kWheelNotch || delta == -kWheelNotch)) {
        event->accept();
        moveFocus(delta < 0, nullptr);
        return;
    }
    QLineEdit::wheelEvent(event);
}

void TLibEdit::paintEvent(QPaintEvent *event)
{
    // Tests entered_ and not the focus, so the raw text stays visible while a popup or another
    // window is active.
    if (entered_) {
        QLineEdit::paintEvent(event);
        const QString current = text();
        const int caret = cursorPosition();
        if (hasFocus() && overWrite_ && value_.type == EditType::Strin && !hasSelectedText() && caret < current.size()
            && echoMode() == QLineEdit::Normal) {
            // The block caret over the character that the next one replaces.
            const QFontMetrics metrics = fontMetrics();
            const QRect line = cursorRect();
            const int width = metrics.horizontalAdvance(current.mid(caret, 1));
            const int height = std::min(metrics.height(), line.height());
            QPainter painter(this);
            // XOR with white inverts the pixels, so the character stays readable; it must be drawn
            // after the text.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(QRect(line.center().x(), line.center().y() - height / 2, width, height), Qt::white);
        }
        return;
    }
    // Unfocused, the control shows the value's form of its text.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    r.adjust(2, 1, -3, -1);  // the edit's own margins; right-aligned text ends a pixel short of them
    painter.setClipRect(r);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QString shown = shownText();
    if (shown.isEmpty() && !placeholderText().isEmpty()) {
        shown = placeholderText();
        painter.setPen(palette().color(group, QPalette::PlaceholderText));
    } else {
        painter.setPen(palette().color(group, QPalette::Text));
    }
    const Qt::Alignment h = alignment_ == Alignment::Right    ? Qt::AlignRight
                            : alignment_ == Alignment::Center ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
    painter.drawText(r, static_cast<int>(h | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

}  // namespace soramiru
