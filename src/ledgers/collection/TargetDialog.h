#pragma once
// "目標の編集": the target share of each NDC main class for the school's kind,
// in percent of the books of classes 0..9; the shares must add up to 100.

#include "ledgers/collection/CollectionSettings.h"

#include <QDialog>

#include <array>

class QDoubleSpinBox;
class QLabel;

namespace soramiru {

class Prompter;

class TargetDialog : public QDialog {
    Q_OBJECT
public:
    TargetDialog(ledgers::collection::SchoolKind kind, const ledgers::collection::Targets &targets, Prompter &prompter,
                 QWidget *parent = nullptr);
    ledgers::collection::Targets targets() const;
    void accept() override;

private:
    void showSum();
    ledgers::collection::SchoolKind kind_;
    Prompter &prompter_;
    std::array<QDoubleSpinBox *, 10> shares_{};
    QLabel *sum_ = nullptr;
};

}  // namespace soramiru
