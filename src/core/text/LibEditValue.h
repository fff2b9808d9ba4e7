#pragma once
// The value side of the input edit control TLibEdit, without widgets: its
// edit types, the conversion when the text is taken as a value, the byte
// limit of text, the number, code, time and date forms, the bounds and the
// filter of typed characters. The widget keeps one LibEditValue and asks it.

#include <QDate>
#include <QString>
#include <QStringView>

#include <functional>

namespace soramiru::libedit {

enum class EditType { Strin, Numin, NuminNo, Dayin, DayinWa, DayinBi, StrinNo, Codein, Timein, TimeinH };

// How the text is converted when it is taken as a value.
enum class ExitMode {
    None,     // trailing blanks dropped
    Zenkaku,  // to full width
    Hankaku,  // to half width; what has no half-width form is dropped
};

// The display format or digit mask a type starts with.
QString defaultUsingText(EditType type);
bool isDateType(EditType type);
bool isTimeType(EditType type);
// Types whose bounds compare as numbers rather than as text.
bool comparesAsNumber(EditType type);
// Overwrite mode on entering (house style): on for all but Strin and Numin.
bool overwritesOnEntering(EditType type);
// The MaxLength that a UsingText sets: its length in bytes, plus 5 for dates.
int maxLengthFor(EditType type, QStringView usingText);

enum class CharVerdict { Accept, RefuseWithBeep, RefuseSilently };

// A typed character (0x20 and above) of a control of the type. Strin refuses
// silently when the caret (a CP932 byte position) stands at or beyond the
// length limit in bytes (0: none); the other types accept their own set and
// refuse anything else with a beep.
CharVerdict filterChar(EditType type, QStringView usingText, QChar ch, qsizetype caretBytes, int lengthLimit);

// A result and whether the control beeps for it (already gated by CheckBeep).
struct Outcome {
    QString text;
    bool beep = false;
};

struct LibEditValue {
    EditType type = EditType::Strin;
    ExitMode exitMode = ExitMode::None;
    QString usingText;
    int maxLength = 0;    // MaxLength as the value sees it: 0 while a Strin is focused
    int lengthLimit = 0;  // the byte limit of Strin; 0 for none
    QString enterText;    // the value when the control was entered
    bool checkBeep = true;
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    // Sets the type with its UsingText and the MaxLength that follows from it.
    void setType(EditType t);
    void setUsingText(const QString &text);

    // Step one alone: ExitMode's conversion and the right trim.
    QString converted(const QString &text) const;
    // The normalised text: converted, then formed by the type.
    Outcome normalised(const QString &text) const;
    // The value of a text (ExitText): the plain number for Numin, NuminNo and
    // Codein, "yyyy/mm/dd" or empty for the dates, else the normalised text.
    QString exitText(const QString &text) const;

    // Bounds are kept in their normalised form (dates as "yyyy/mm/dd"); an
    // empty text clears one.
    void setMinChk(const QString &text);
    void setMaxChk(const QString &text);
    const QString &minChk() const { return minChk_; }
    const QString &maxChk() const { return maxChk_; }
    // The text to hold after the bounds: the bound a value passes, else the
    // text unchanged. Bounds given the wrong way round are swapped (beep).
    Outcome bounded(const QString &text) const;

    // The text as shown while the control does not have the focus.
    QString displayText(const QString &text) const;

private:
    Outcome numberText(const QString &converted, bool fallback) const;
    QString boundForm(const QString &text) const;
    bool below(const QString &a, const QString &b) const;
    QString minChk_;
    QString maxChk_;
};

}  // namespace soramiru::libedit
