/*
 * Declares a dialog that moves its inputs to and from one SettingsValues, holds a SettingsForm
 * beside them, and overrides both done() and the window's close event.
 */
#pragma once
// The settings window (初期設定). Stores its values when it closes.

#include "core/startup/SettingsForm.h"
#include "core/ui/Prompter.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QWidget;

namespace soramiru {

struct SettingsPanelEntry;

class THead1 : public QDialog {
    Q_OBJECT
public:
    THead1(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    void done(int result) override;

    // For tests: the inputs by what they hold.
    QLineEdit *edit(const QString &name) const;
    QRadioButton *engineChoice(int engine) const;
    QRadioButton *isbnChoice(int choice) const;
    QWidget *localPanel() const { return localPanel_; }
    QWidget *serverPanel() const { return serverPanel_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showValues(const SettingsValues &v);
    SettingsValues typedValues() const;
    void showPanelFor(int engine);
    void openPanel(const SettingsPanelEntry &entry);
    bool storeValues();

    // Both are references, so the TDM and the Prompter must outlive the dialog.
    TDM &dm_;
    Prompter &prompter_;
    SettingsForm form_;
    // None of these widget pointers has an initialiser, so the constructor must set each one
    // before showValues(), typedValues() or the panel getters read it.
    QLineEdit *year_, *days_, *limit_, *embargo_, *code_;
    QLineEdit *path_, *user_, *serverPassword_, *host_, *port_, *database_;
    QRadioButton *local_, *server_, *isbnAllow_, *isbnForbid_;
    QWidget *localPanel_, *serverPanel_;
    bool stored_ = false;
};

}  // namespace soramiru
