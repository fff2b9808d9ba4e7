#pragma once
// What every window opener is handed: the data module and the services made
// once for the run. Windows take what they need from here instead of reaching
// for singletons, so a test builds a context of its own with recording parts.
//
// The services of later libraries are only declared here; the program's
// start fills them in (a test may leave those it does not need empty).

#include <QString>

#include <functional>

class QWidget;

namespace soramiru {

class TDM;
class Prompter;
class RangeDialogs;
class LookupServices;

namespace report {
class ReportPresenter;
}

struct RunContext {
    TDM &dm;
    Prompter &prompter;
    report::ReportPresenter *reports = nullptr;
    RangeDialogs *ranges = nullptr;
    LookupServices *lookups = nullptr;
    // Where list exports write their work file (the working folder).
    QString exportFolder;

    // Windows of a later library that an earlier one opens as a dialog; the
    // program's start wires them (empty in tests that do not need them).
    // The quick registration of an unregistered book number; true when the
    // book was registered.
    std::function<bool(QWidget *parent, qint64 bookId)> quickRegisterBook;
    // The reservation window for one book (from the book search).
    std::function<void(QWidget *parent, qint64 bookId)> reserveBook;
};

}  // namespace soramiru
