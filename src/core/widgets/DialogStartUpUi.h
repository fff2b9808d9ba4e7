/*
 * Answers the start-up's requests by opening windows over one common parent.
 */
#pragma once
// The start-up's windows as real dialogs.

#include "core/startup/StartUp.h"

class QWidget;

namespace soramiru {

class DialogStartUpUi final : public StartUpUi {
public:
    DialogStartUpUi(QWidget *parent, TDM &dm, Prompter &prompter) : parent_(parent), dm_(dm), prompter_(prompter) {}
    QString askPassword() override;
    QString askOrganisationName() override;
    void showSettings() override;

private:
    // All three are borrowed, not owned, so they must outlive this object.
    QWidget *parent_;
    TDM &dm_;
    Prompter &prompter_;
};

}  // namespace soramiru
