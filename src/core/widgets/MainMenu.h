#pragma once
// The buttons of the main menu and the windows they open. Each library
// registers the windows it builds; a button without a window is disabled.

#include "core/startup/TDM.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace soramiru {

class Prompter;

struct MenuButton {
    int page;             // 0 データ入力, 1 運営業務, 2 資料作成, 3 補助作業
    QString caption;
    QString window;       // class name of the window it opens
    QString hint;
};

const std::vector<MenuButton> &mainMenuButtons();
QStringList mainMenuPages();

struct RunContext;

// Opens a window modally and releases it when it closes. The main window runs
// it inside the error boundary (Guard.h).
using WindowOpener = std::function<void(QWidget *parent, RunContext &run)>;

class WindowRegistry {
public:
    static WindowRegistry &instance();
    // A later opener under the same name replaces the earlier one.
    void add(const QString &window, WindowOpener opener);
    void remove(const QString &window);
    const WindowOpener *find(const QString &window) const;

private:
    std::vector<std::pair<QString, WindowOpener>> openers_;
};

}  // namespace soramiru
