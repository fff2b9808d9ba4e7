#pragma once
// The main window: the banner and four pages of buttons, one per function.
// The start-up runs on its first showing.

#include "core/startup/StartUp.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/RunContext.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace soramiru {

class TMain : public QWidget {
    Q_OBJECT
public:
    // ui may be null: the real dialogs are used.
    TMain(TDM &dm, Prompter &prompter, StartUpUi *ui = nullptr, QWidget *parent = nullptr);
    ~TMain() override;

    // The start-up; false when the program must end (the window is closed).
    bool runStartUp();
    QTabWidget *pages() const { return pages_; }
    QPushButton *button(const QString &caption) const;
    QLineEdit *dataFolderLine() const { return dataFolderLine_; }
    QString organisationShown() const;
    // The run's services, filled in by the program's start before showing.
    RunContext &context() { return run_; }
    // Opens a main-menu window inside the error boundary.
    void openWindow(const QString &window);
    // Runs once the start-up has opened the databases (services that need them).
    void setOnStarted(std::function<void(RunContext &)> f) { onStarted_ = std::move(f); }
    // Runs as the main window closes, while it is still shown (the day's
    // automatic backup).
    void setOnClosing(std::function<void()> onClosing) { onClosing_ = std::move(onClosing); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *makeBanner();
    void openSettings();
    void refresh();

    TDM &dm_;
    Prompter &prompter_;
    RunContext run_;
    std::function<void(RunContext &)> onStarted_;
    std::function<void()> onClosing_;
    std::unique_ptr<StartUpUi> ownUi_;
    StartUpUi *ui_;
    std::unique_ptr<StartUp> startUp_;
    QTabWidget *pages_ = nullptr;
    QLabel *organisation_ = nullptr;
    QLabel *dateLabel_ = nullptr;
    QLineEdit *dataFolderLine_ = nullptr;
    bool started_ = false;
    bool closing_ = false;
};

}  // namespace soramiru
