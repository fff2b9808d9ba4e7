#pragma once
// The system's own single-line edit for keyboard data entry: Enter, Up, Down
// and the wheel move between fields; Home at the start clears; Insert toggles
// overwrite with a block caret; Esc resets; a byte limit that never keeps half
// of a double-byte character; edit types for numbers, codes, times and dates
// with their display forms and typed-character filters (see LibEditValue).
// Lives with the core's windows because the organisation-name window uses it.
//
//   auto *e = new TLibEdit(this);
//   e->setEditType(TLibEdit::EditType::Dayin);  // "1225" shows as this year's 25 December
//   e->bindField(100, load, store);             // Esc shows load() again; leaving stores
//
// Text() is the raw text as typed; exitText() the value.

#include "core/text/LibEditValue.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>

#include <functional>

namespace soramiru {

class TLibEdit : public QLineEdit {
    Q_OBJECT
public:
    using EditType = libedit::EditType;
    using ExitMode = libedit::ExitMode;
    enum class Alignment { Left, Right, Center };
    enum class ImeMode { Closed, Open };

    explicit TLibEdit(QWidget *parent = nullptr);

    // Also sets UsingText, MaxLength and the alignment of the type.
    void setEditType(EditType type);
    EditType editType() const { return value_.type; }
    void setExitMode(ExitMode mode) { value_.exitMode = mode; }
    ExitMode exitMode() const { return value_.exitMode; }
    // Also sets MaxLength (its length, plus 5 for dates).
    void setUsingText(const QString &text);
    QString usingText() const { return value_.usingText; }
    // In bytes; 0 for none. While a Strin has the focus the native limit is
    // lifted, so a double-byte character is never cut by it.
    void setMaxLength(int bytes);
    int maxLength() const { return maxLength_; }
    void setExitMinChk(const QString &text) { value_.setMinChk(text); update(); }
    void setExitMaxChk(const QString &text) { value_.setMaxChk(text); update(); }
    QString exitMinChk() const { return value_.minChk(); }
    QString exitMaxChk() const { return value_.maxChk(); }
    // The value of the current text.
    QString exitText() const;
    // The value when the control was last entered.
    QString enterText() const { return value_.enterText; }
    // What the control shows while it does not have the focus.
    QString shownText() const;
    // An empty number or date input of a field that may be missing shows
    // blank rather than its zero or today.
    void setBlankWhenEmpty(bool on) { blankWhenEmpty_ = on; update(); }

    void setOriginalStyle(bool on);
    bool originalStyle() const { return originalStyle_; }
    // The background while the control does not have the focus.
    void setColor(const QColor &color);
    QColor color() const { return normalColor_; }
    void setEnterColor(const QColor &color) { enterColor_ = color; }
    QColor enterColor() const { return enterColor_; }
    void setEnterKeyNextField(bool on) { enterKeyNextField_ = on; }
    bool enterKeyNextField() const { return enterKeyNextField_; }
    void setOverWrite(bool on);
    bool overWrite() const { return overWrite_; }
    void setTextAlignment(Alignment alignment);
    Alignment textAlignment() const { return alignment_; }
    void setAutoClear(bool on) { autoClear_ = on; }
    bool autoClear() const { return autoClear_; }
    void setAutoRelease(bool on) { autoRelease_ = on; }
    bool autoRelease() const { return autoRelease_; }
    void setCheckBeep(bool on) { value_.checkBeep = on; }
    bool checkBeep() const { return value_.checkBeep; }
    void setEnteringCursorTop(bool on) { enteringCursorTop_ = on; }
    bool enteringCursorTop() const { return enteringCursorTop_; }
    void setNextPrevKey(bool on) { nextPrevKey_ = on; }
    bool nextPrevKey() const { return nextPrevKey_; }
    void setTabStopEnter(QWidget *target) { tabStopEnter_ = target; }
    void setTabStopUp(QWidget *target) { tabStopUp_ = target; }
    void setTabStopDown(QWidget *target) { tabStopDown_ = target; }
    // The input method of Strin; the other types always have it closed.
    void setImeMode(ImeMode mode);
    ImeMode imeMode() const { return imeMode_; }

    // Binds the control to a text field of sizeBytes: load gives the field's
    // text, store takes the value. The text shows the field's value now.
    void bindField(int sizeBytes, std::function<QString()> load, std::function<void(const QString &)> store);
    bool isBound() const { return static_cast<bool>(load_); }
    // Shows the field's value again (another record, or Esc).
    void reloadField();
    // Stores the value into the field when the text was changed; leaving does
    // this too. False when the field refused it (the control has beeped).
    bool storeField();

    // The window's own rewrite of the text on leaving, e.g. a number padded
    // to five digits.
    void setExitRewrite(std::function<QString(const QString &)> rewrite) { exitRewrite_ = std::move(rewrite); }

    // Tests fix the date and count the beeps.
    void setToday(std::function<QDate()> today) { value_.today = std::move(today); }
    void setBeeper(std::function<void()> beep) { beep_ = std::move(beep); }

    // Whether the first editing or caret key after entering is still to come.
    bool freshEntry() const { return fresh_; }
    // The byte limit of a Strin (from MaxLength or the field's size).
    int lengthLimit() const { return value_.lengthLimit; }

Q_SIGNALS:
    // The focus moved from this control to another control of its window
    // (not to another window): the control's own leave event.
    void exited();
    // The bound field refused the value on leaving; the text is selected.
    void storeFailed(const QString &message);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void enter();
    void leave();
    void applyNative();
    void applyIme();
    void applyBackground(bool focused);
    void moveFocus(bool forward, QWidget *target);
    void beep();
    void resetText();
    void afterEdit();
    void endFreshTyping();
    qsizetype caretStart() const;
    qsizetype caretBytes() const;
    libedit::LibEditValue valueNow() const;

    libedit::LibEditValue value_;
    int maxLength_ = 0;
    bool entered_ = false;
    bool fresh_ = false;
    bool originalStyle_ = true;
    bool enterKeyNextField_ = true;
    bool overWrite_ = false;
    bool autoClear_ = false;
    bool autoRelease_ = false;
    bool enteringCursorTop_ = false;
    bool nextPrevKey_ = true;
    bool blankWhenEmpty_ = false;
    Alignment alignment_ = Alignment::Left;
    ImeMode imeMode_ = ImeMode::Closed;
    QColor enterColor_;
    QColor normalColor_;
    QPointer<QWidget> tabStopEnter_;
    QPointer<QWidget> tabStopUp_;
    QPointer<QWidget> tabStopDown_;
    int fieldSize_ = 0;
    std::function<QString()> load_;
    std::function<void(const QString &)> store_;
    std::function<QString(const QString &)> exitRewrite_;
    std::function<void()> beep_;
};

}  // namespace soramiru
